// activex_object.cpp - ActiveXObject: member reads, writes and calls on an automation object, and its events.
#include "com/activex_object.h"

#include "automation/conversions.h"
#include "automation/registry.h"
#include "com/event_sink.h"
#include "core/args.h"
#include "core/base_engine.h"
#include "core/errors.h"
#include "core/value_list.h"
#include "platform/codepage.h"

namespace {

constexpr const char* kCreateError = "create error ";
constexpr const char* kPropertyGetName = "DISPATCH_PROPERTYGET";
constexpr const char* kPropertyPutName = "DISPATCH_PROPERTYPUT";
constexpr const char* kCallError = " error: ";
constexpr const char* kNoConnectionPoint = "ActiveXObject: the object raises no events";
constexpr const char* kEventBindError = "ActiveXObject: events can not be bound";

[[noreturn]] void RaiseActiveX(const std::string& message) { RaiseScriptError(ErrorKind::kActiveXError, message); }

// Gives null when the value's dispatch payload is not an automation object or that object has no
// dispatch interface.
IAutoDispatch* DispatchOf(const TJValue& value)
{
    IAutoUnknown* object = AsAutoUnknown(value.DispatchValue());
    return object ? object->AsDispatch() : nullptr;
}

// The one published property, "disp", reads and replaces the wrapped object through GetDisp and
// SetDisp.
constexpr TJPropertyEntry kActiveXProperties[] = {
    ValueProperty<&TJActiveXObject::GetDisp, &TJActiveXObject::SetDisp>("disp", TJPropType::Interface),
};

} // namespace

TJActiveXObject::TJActiveXObject(TJBaseEngine* engine) : TJObject(engine)
{
    SetScriptClassName("ActiveXObject");
    AddTraits(kTraitActiveX);
}

TJActiveXObject::~TJActiveXObject() { Reset(); }

const TJPropertyTable* TJActiveXObject::PublishedProperties() const
{
    // Built once on first use and chained to the base class's table, so lookups that miss "disp"
    // fall through to the inherited properties.
    static const TJPropertyTable table(kActiveXProperties, TJObject::PublishedProperties());
    return &table;
}

// With no arguments the object stays empty. A dispatch value as the first argument is adopted as
// it is. Any other first argument is used in its string form as a program id and created through
// the engine's automation registry, and a failure raises "create error " followed by that id. A
// non-empty second argument binds events under that prefix.
void TJActiveXObject::Construct(TJValueList* args)
{
    if (ArgCount(args) == 0)
        return;
    const TJValue& first = (*args)[0];
    if (first.IsDispatch()) {
        SetDispatch(DispatchOf(first));
    } else {
        std::string prog_id = ValueToString(first);
        const TAutomationRegistry* registry = Engine() ? Engine()->Services().Automation : nullptr;
        TJRef<IAutoDispatch> created;
        if (!registry || Failed(registry->Create(prog_id, created)) || !created)
            RaiseActiveX(kCreateError + prog_id);
        m_Dispatch = created;
    }
    std::string prefix = ArgString(args, 1);
    if (!prefix.empty())
        BindEvents(prefix);
}

bool TJActiveXObject::GetDisp(TJValue& value)
{
    value.SetDispatch(m_Dispatch.Get());
    return true;
}

bool TJActiveXObject::SetDisp(const TJValue& value)
{
    SetDispatch(DispatchOf(value));
    return true;
}

// The name cache is cleared only when the object really changes, so setting the same object again
// keeps its member numbers.
void TJActiveXObject::SetDispatch(IAutoDispatch* dispatch)
{
    if (dispatch != m_Dispatch.Get())
        m_NameCache.clear(); // member numbers belong to the old object
    m_Dispatch = dispatch;
}

// Each name is asked of the object once and then answered from the cache. A failed lookup, or a
// lookup with no object, raises an error whose message is the name, and it is not cached, so the
// next use asks again.
int32_t TJActiveXObject::LookUp(std::string_view name)
{
    std::string key(name);
    if (auto found = m_NameCache.find(key); found != m_NameCache.end())
        return found->second;
    int32_t dispid = kDispIdUnknown;
    if (!m_Dispatch || Failed(m_Dispatch->GetIDsOfNames(name, dispid)))
        RaiseActiveX(key);
    m_NameCache.emplace(std::move(key), dispid);
    return dispid;
}

// Resolution order: keys this object already holds (including methods stored by an earlier read),
// then subscripts, then a property get, and last a method.
void TJActiveXObject::GetMember(std::string_view name, bool subscript, TJValue& value, TJValueList* extra)
{
    if (HasKey(name)) {
        TJObject::GetMember(name, subscript, value, extra);
        return;
    }
    if (subscript) {
        // The default member, or the property that gave this collection, called with the subscript text.
        IAutoDispatch* target = m_ParentDispatch ? m_ParentDispatch.Get() : m_Dispatch.Get();
        // For example, `c = x.Items` gives a child whose parent is x with Items' number, and
        // `c["k"]` then calls Items("k") on x. A wrapper read any other way calls its own default
        // member with "k".
        int32_t dispid = m_ParentDispatch ? m_ParentDispId : kDispIdValue;
        TDispParams params;
        params.Args.push_back(ValueToVariant(TJValue::String(std::string(name))));
        TVariant result;
        if (!target || Failed(target->Invoke(dispid, kDispatchMethod | kDispatchPropertyGet, params, &result, nullptr)))
            RaiseActiveX(std::string(name));
        value = VariantToValue(result, Engine());
        return;
    }
    // LookUp raises when there is no object, so m_Dispatch is set for the Invoke below.
    int32_t dispid = LookUp(name);
    TDispParams none;
    TVariant result;
    if (Succeeded(m_Dispatch->Invoke(dispid, kDispatchPropertyGet, none, &result, nullptr))) {
        value = VariantToValue(result, Engine());
        // The child remembers where it came from so its subscripts reach that property. The `child
        // != this` test keeps an object that returns itself from becoming its own parent.
        if (auto* child = dynamic_cast<TJActiveXObject*>(value.ObjectValue()); child && child != this) {
            child->m_ParentDispatch = m_Dispatch;
            child->m_ParentDispId = dispid;
        }
        return;
    }
    // Not a readable property: a method. Kept as a member, so the next read gives it without asking.
    TJFunctionRef method(new TJFunctionImpl());
    method->SetFuncType(ftActiveXMethod);
    method->SetName(std::string(name));
    TJActiveXMethod& record = method->GetActiveXMethod();
    record.Dispatch = TJRef<IJDispatch>(m_Dispatch.Get());
    record.DispId = dispid;
    record.InvokeKind = ikMethod;
    value.SetFunction(method.Get());
    SetMemberDirect(name, value);
}

void TJActiveXObject::SetMember(std::string_view name, const TJValue& value, TJValueList* extra, bool subscript)
{
    if (IsPublishedName(name)) {
        TJObject::SetMember(name, value, extra, subscript);
        return;
    }
    int32_t dispid = LookUp(name);
    TDispParams params;
    // Items are pushed last first, as the call path below also does, so [i, x] gives Args = [x,
    // i], with the new value x first.
    if (IsArrayLike(value)) {
        // An array's items are the arguments of an indexed write: obj.Item = [i, x] is Item(i) = x.
        TJObject* items = value.ObjectValue();
        for (int32_t i = items->GetLength() - 1; i >= 0; --i) {
            TJValue item;
            items->GetItem(i, item);
            params.Args.push_back(ValueToVariant(item));
        }
    } else {
        params.Args.push_back(ValueToVariant(value));
    }
    // The named put argument marks Args[0] as the value being assigned.
    params.Named.push_back(kDispIdPropertyPut);
    if (Failed(m_Dispatch->Invoke(dispid, kDispatchPropertyPut, params, nullptr, nullptr)))
        RaiseActiveX(std::string(name));
}

// Adds nothing when there is no object or it gives no type information.
void TJActiveXObject::GetPropertyNames(std::vector<std::string>& list)
{
    std::shared_ptr<const TTypeInfo> info;
    if (m_Dispatch && Succeeded(m_Dispatch->GetTypeInfo(info)) && info)
        for (const std::string& name : info->PropertyNames())
            list.push_back(name);
}

// Clearing members also drops the wrapped object, the parent link and any event connections.
void TJActiveXObject::ClearMembers()
{
    TJObject::ClearMembers();
    Reset();
}

void TJActiveXObject::Reset()
{
    DisconnectEvents();
    m_NameCache.clear();
    m_Dispatch = TJRef<IAutoDispatch>();
    m_ParentDispatch = TJRef<IAutoDispatch>();
    m_ParentDispId = -1;
    m_EventPrefix.clear();
}

// Any earlier binding is dropped first, and only the first connection point is used. The sink is
// given the type information of that point's interface, looked up by its id in the object's own
// type information.
void TJActiveXObject::BindEvents(const std::string& prefix)
{
    DisconnectEvents();
    IConnectionPointContainer* container = m_Dispatch ? m_Dispatch->AsConnectionPointContainer() : nullptr;
    if (!container)
        throw EPlatformError(kNoConnectionPoint);
    std::vector<TJRef<IConnectionPoint>> points;
    if (Failed(container->EnumConnectionPoints(points)) || points.empty() || !points[0])
        throw EPlatformError(kNoConnectionPoint);
    TJRef<IConnectionPoint> point = points[0];
    std::string iid;
    std::shared_ptr<const TTypeInfo> own;
    if (Failed(point->GetConnectionInterface(iid)) || Failed(m_Dispatch->GetTypeInfo(own)) || !own)
        throw EPlatformError(kEventBindError);
    std::shared_ptr<const TTypeInfo> events = own->GetTypeInfoOfGuid(iid);
    if (!events)
        throw EPlatformError(kEventBindError);
    TJRef<TJEventSink> sink(new TJEventSink(this, events));
    uint32_t cookie = 0;
    // On failure the sink is detached from this object before the error leaves, so it can no
    // longer call back into an owner that never kept it.
    if (Failed(point->Advise(sink.Get(), cookie))) {
        sink->ForgetOwner();
        throw EPlatformError(kEventBindError);
    }
    // The prefix is stored only once the connection is made, so a failed bind leaves no prefix
    // behind.
    m_EventPrefix = prefix;
    m_Connections.push_back(TConnection{point, cookie, sink});
}

void TJActiveXObject::DisconnectEvents()
{
    // The list is emptied before any Unadvise, so a call back into this object during
    // disconnection finds nothing left to disconnect. Each sink forgets its owner before it is
    // unadvised.
    std::vector<TConnection> connections;
    connections.swap(m_Connections);
    for (TConnection& connection : connections) {
        connection.Sink->ForgetOwner();
        connection.Point->Unadvise(connection.Cookie);
    }
}

// ---- Calls of dispatch methods ----

void CallActiveXMethod(TJBaseEngine& engine, IJFunction& function, TJValueList* args, TJValue& result)
{
    // The error text, "DISPATCH_PROPERTYGET error: name" or "DISPATCH_PROPERTYPUT error: name", is
    // built before the call so both failure paths raise the same text.
    TJActiveXMethod& method = function.GetActiveXMethod();
    bool put = method.InvokeKind == ikPropertyPut;
    std::string message = std::string(put ? kPropertyPutName : kPropertyGetName) + kCallError + function.GetName();
    IAutoUnknown* object = AsAutoUnknown(method.Dispatch.Get());
    IAutoDispatch* dispatch = object ? object->AsDispatch() : nullptr;
    if (!dispatch)
        RaiseActiveX(message);
    TJRef<IAutoDispatch> hold(dispatch); // the call may drop the function that names it
    TDispParams params;
    // Arguments go in reverse, so f(a, b) sends Args = [b, a].
    for (int32_t i = ArgCount(args) - 1; i >= 0; --i)
        params.Args.push_back(ValueToVariant((*args)[i]));
    if (put)
        params.Named.push_back(kDispIdPropertyPut);
    TVariant answer;
    TExcepInfo excep;
    // A put asks for no answer. Anything else is invoked as either a method or a property get.
    uint16_t flags = put ? kDispatchPropertyPut : kDispatchMethod | kDispatchPropertyGet;
    if (Failed(dispatch->Invoke(method.DispId, flags, params, put ? nullptr : &answer, &excep))) {
        // A server that explains its failure has it said after the usual text.
        if (!excep.Description.empty())
            message += " (" + Utf8ToCp932(excep.Description) + ")";
        RaiseActiveX(message);
    }
    // For a put, answer stays as constructed, so the result is its converted empty value.
    result = VariantToValue(answer, &engine);
}
