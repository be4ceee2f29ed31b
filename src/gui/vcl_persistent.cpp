// vcl_persistent.cpp - the wrapper bases: attaching, members by name, forwarding, relaying events, lifetime.
#include "gui/vcl_persistent.h"

#include <cctype>

#include "builtins/number_object.h"
#include "builtins/string_object.h"
#include "core/args.h"
#include "core/base_engine.h"
#include "core/errors.h"
#include "core/object_ref.h"
#include "core/value_list.h"
#include "gui/vcl_bridge.h"
#include "gui/vcl_caster.h"
#include "host/point_rect.h"
#include "platform/codepage.h"

namespace {

// Every wrapper error is raised under this kind, with a message prefixed by the wrapper's
// VCLClass, for example "TButton - VCL is null".
constexpr const char* kVCLErrorKind = "EVCLError";
constexpr const char* kNullError = "VCL is null";
constexpr const char* kArgumentsError = "arguments error";

// "onClick" for "OnClick", and back.
std::string ScriptEventName(std::string_view platform_name)
{
    // Only a name longer than two characters that starts with "On" is changed. "OnClick" becomes
    // "onClick", while "On" or "Change" are returned as they are.
    std::string name(platform_name);
    if (name.size() > 2 && name[0] == 'O' && name[1] == 'n')
        name[0] = 'o';
    return name;
}

std::string PlatformEventName(std::string_view script_name)
{
    std::string name(script_name);
    // The first character is overwritten unconditionally, so "onClick" becomes "OnClick". Callers
    // pass only names that have passed IsEventName.
    name[0] = 'O';
    return name;
}

// A member name that can be a script event: "on" and a capital letter.
bool IsEventName(std::string_view name)
{
    // "onClick" qualifies, but "once" does not, because its third character is lowercase, and "on"
    // does not, because it is too short.
    return name.size() > 2 && name[0] == 'o' && name[1] == 'n' && std::isupper(static_cast<unsigned char>(name[2]));
}

// Each class's table is chained to its parent's table in MethodTable or PublishedProperties, so a
// derived wrapper still finds "assign".
constexpr TJMethodEntry<TJVCLPersistent> kPersistentMethods[] = {
    {"assign", &TJVCLPersistent::M_assign},
};

constexpr TJPropertyEntry kPersistentProperties[] = {
    StringProperty<&TJVCLPersistent::GetVCLclassName>("VCLclassName"),
};

constexpr TJMethodEntry<TJVCLComponent> kComponentMethods[] = {
    {"components", &TJVCLComponent::M_components},
};

// Only ComponentIndex and Tag have setters. ComponentCount and Owner are read-only for scripts.
constexpr TJPropertyEntry kComponentProperties[] = {
    IntProperty<&TJVCLComponent::GetComponentCount>("ComponentCount"),
    IntProperty<&TJVCLComponent::GetComponentIndex, &TJVCLComponent::SetComponentIndex>("ComponentIndex"),
    ValueProperty<&TJVCLComponent::GetOwner>("Owner"),
    IntProperty<&TJVCLComponent::GetTag, &TJVCLComponent::SetTag>("Tag"),
};

constexpr TJMethodEntry<TJVCLControl> kControlMethods[] = {
    {"bringToFront", &TJVCLControl::M_bringToFront},
    {"sendToBack", &TJVCLControl::M_sendToBack},
    {"hide", &TJVCLControl::M_hide},
    {"show", &TJVCLControl::M_show},
    {"invalidate", &TJVCLControl::M_invalidate},
    {"refresh", &TJVCLControl::M_refresh},
    {"repaint", &TJVCLControl::M_repaint},
    {"update", &TJVCLControl::M_update},
    {"hasParent", &TJVCLControl::M_hasParent},
    {"setBounds", &TJVCLControl::M_setBounds},
    {"clientToScreen", &TJVCLControl::M_clientToScreen},
    {"screenToClient", &TJVCLControl::M_screenToClient},
    {"perform", &TJVCLControl::M_perform},
};

constexpr TJPropertyEntry kControlProperties[] = {
    ValueProperty<&TJVCLControl::GetParent, &TJVCLControl::SetParent>("parent"),
};

constexpr TJMethodEntry<TJVCLWinControl> kWinControlMethods[] = {
    {"canFocus", &TJVCLWinControl::M_canFocus},
    {"focused", &TJVCLWinControl::M_focused},
    {"handleAllocated", &TJVCLWinControl::M_handleAllocated},
    {"containsControl", &TJVCLWinControl::M_containsControl},
    {"controlAtPos", &TJVCLWinControl::M_controlAtPos},
    {"findChildControl", &TJVCLWinControl::M_findChildControl},
    {"controls", &TJVCLWinControl::M_controls},
    {"flipChildren", &TJVCLWinControl::M_flipChildren},
    {"disableAlign", &TJVCLWinControl::M_disableAlign},
    {"enableAlign", &TJVCLWinControl::M_enableAlign},
    {"handleNeeded", &TJVCLWinControl::M_handleNeeded},
    {"realign", &TJVCLWinControl::M_realign},
    {"setFocus", &TJVCLWinControl::M_setFocus},
    {"scaleBy", &TJVCLWinControl::M_scaleBy},
    {"scrollBy", &TJVCLWinControl::M_scrollBy},
};

} // namespace

// ---- TJVCLPersistent ----

TJVCLPersistent::TJVCLPersistent(TJBaseEngine* engine) : TJObject(engine)
{
    // Derived constructors run after this one, so their SetScriptClassName calls replace "VCL"
    // with their own names.
    SetScriptClassName("VCL");
    AddTraits(kTraitComponentWrapper);
}

TJVCLPersistent::~TJVCLPersistent()
{
    // In a destructor virtual calls resolve to this class, so only the base ReleaseWrapped runs
    // here. TJVCLComponent's destructor therefore calls its own version first.
    ReleaseWrapped();
}

const TJMethodTable* TJVCLPersistent::MethodTable() const
{
    // The static local is built on the first call and chains to TJObject's table, so "assign" is
    // looked up before the generic object methods.
    static const TJMethodTable table(kPersistentMethods, TJObject::MethodTable());
    return &table;
}

const TJPropertyTable* TJVCLPersistent::PublishedProperties() const
{
    static const TJPropertyTable table(kPersistentProperties, TJObject::PublishedProperties());
    return &table;
}

void TJVCLPersistent::Construct(TJValueList* args)
{
    TJObject::Construct(args);
    std::string_view created = CreatedClass();
    // A wrapper whose CreatedClass is empty is constructed without a platform object. It stays
    // unattached until Attach is called.
    if (created.empty())
        return;
    m_Bridge = TJVCLBridge::Of(Engine());
    TWidgetBackend* backend = m_Bridge ? m_Bridge->Backend() : nullptr;
    // With no backend the error names the bridge's failure, or "no windows" when even the bridge
    // is missing.
    if (!backend)
        RaiseVCLError(m_Bridge ? m_Bridge->Failure() : std::string("no windows"));
    TWidgetHandle object = backend->Create(created, 0);
    if (object == 0)
        RaiseVCLError("cannot create " + std::string(created));
    // Attach rejects an object whose class does not inherit from VCLClass. Nothing owns the new
    // object yet, so it is destroyed before the error is raised.
    if (!Attach(object, true)) {
        backend->Destroy(object);
        RaiseVCLError("cannot create " + std::string(created));
    }
}

bool TJVCLPersistent::Attach(TWidgetHandle object, bool owns)
{
    // Any previous object is released before the new one is checked, so a rejected Attach returns
    // false and leaves the wrapper empty.
    ReleaseWrapped();
    if (object == 0)
        return true;
    if (!m_Bridge)
        m_Bridge = TJVCLBridge::Of(Engine());
    TWidgetBackend* backend = m_Bridge ? m_Bridge->Backend() : nullptr;
    const TWidgetClassInfo* cls = backend ? backend->Describe(object) : nullptr;
    if (!cls || !InheritsFrom(*backend, cls, VCLClass()))
        return false;
    m_Wrapped = object;
    m_OwnsWrapped = owns;
    m_Class = cls;
    // The binding pairs the platform object with this wrapper in the bridge. ReleaseWrapped
    // removes it again with Unbind.
    m_Bridge->Bind(object, this);
    AfterAttach();
    // Handlers stored before attaching (a wrapper attached anew) are connected to the new object.
    std::vector<std::string> names;
    // Members named like events that were stored before this Attach are connected here. The
    // ConnectEvent calls made when they were assigned did nothing while m_Wrapped was zero.
    GetKeyNames(names, {}, {});
    for (const std::string& name : names)
        if (IsEventName(name))
            ConnectEvent(name, true);
    return true;
}

void TJVCLPersistent::AfterAttach() {}

void TJVCLPersistent::ReleaseWrapped()
{
    // The fields are cleared before the bridge and backend are called, so any code those calls run
    // already sees an unattached wrapper.
    if (m_Wrapped == 0)
        return;
    TWidgetHandle object = m_Wrapped;
    bool owned = m_OwnsWrapped;
    m_Wrapped = 0;
    m_OwnsWrapped = false;
    m_Class = nullptr;
    m_Bridge->Unbind(object, this);
    if (TWidgetBackend* backend = m_Bridge->Backend()) {
        // An owned object is destroyed. A borrowed one is kept, but every event its class declares
        // is disconnected, so it no longer routes events to this wrapper.
        if (owned) {
            backend->Destroy(object);
        } else if (const TWidgetClassInfo* cls = backend->Describe(object)) {
            for (const std::string& event : cls->Events)
                backend->Connect(object, event, false);
        }
    }
}

// Unlike ReleaseWrapped, this only forgets the object. It calls no Unbind, Destroy or Connect.
void TJVCLPersistent::Detached()
{
    m_Wrapped = 0;
    m_OwnsWrapped = false;
    m_Class = nullptr;
}

void TJVCLPersistent::RaiseVCLError(const std::string& message) const
{
    RaiseScriptError(kVCLErrorKind, std::string(VCLClass()) + " - " + message);
}

void TJVCLPersistent::RaiseArgumentsError() const
{
    RaiseVCLError(kArgumentsError);
}

// The null check comes first even when minimum is 0. With minimum 0 the count is never taken, so
// args may be nullptr, as SetComponentIndex passes.
void TJVCLPersistent::CheckArgs(TJValueList* args, int32_t minimum) const
{
    if (m_Wrapped == 0)
        RaiseVCLError(kNullError);
    if (minimum > 0 && ArgCount(args) < minimum)
        RaiseArgumentsError();
}

void TJVCLPersistent::RaiseStatus(TWidgetStatus status) const
{
    // kNoMember and kBadValue both appear as "arguments error". kFailed reports the backend's last
    // error converted from UTF-8 to CP932.
    switch (status) {
    case TWidgetStatus::kOk:
        return;
    case TWidgetStatus::kNoObject:
        RaiseVCLError(kNullError);
    case TWidgetStatus::kNoMember:
    case TWidgetStatus::kBadValue:
        RaiseArgumentsError();
    case TWidgetStatus::kFailed:
        RaiseVCLError(Utf8ToCp932(m_Bridge->Backend()->LastError()));
    }
}

void TJVCLPersistent::CallPlatform(std::string_view method, std::span<const TWidgetValue> args, TWidgetValue& result)
{
    if (m_Wrapped == 0)
        RaiseVCLError(kNullError);
    // The reference is held for the length of the call and given back afterwards, as the code
    // comment says.
    TJObjectRef keep(this, TJObjectRef::kRestore);  // a handler the call runs may drop the last reference
    TWidgetStatus status = m_Bridge->Backend()->Call(m_Wrapped, method, args, result);
    m_Bridge->Check();
    RaiseStatus(status);
}

void TJVCLPersistent::Forward(std::string_view method, int32_t minimum, TJValueList* args, TJValue& result)
{
    CheckArgs(args, minimum);
    // A handler may drop the last reference to this wrapper; it is the result all the same, and the caller's
    // temporaries then hold it.
    TJObjectRef keep(this, TJObjectRef::kHandToCaller);
    std::vector<TWidgetValue> values;
    // Every script argument is converted, not just the required minimum, so extra arguments reach
    // the platform method too.
    for (int32_t i = 0; i < ArgCount(args); ++i)
        values.push_back(m_Bridge->Argument((*args)[i]));
    TWidgetValue answer;
    CallPlatform(method, values, answer);
    // A call that returns no value yields this wrapper, so calls can be chained, for example
    // button.hide().show().
    if (std::holds_alternative<std::monostate>(answer))
        result.SetObject(this);
    else
        m_Bridge->ToScript(answer, result);
}

TWidgetValue TJVCLPersistent::GetPlatform(std::string_view name)
{
    if (m_Wrapped == 0)
        RaiseVCLError(kNullError);
    TWidgetValue value;
    // Any status other than kOk becomes a script error. Unlike SetPlatform, this does not call
    // Check on the bridge.
    RaiseStatus(m_Bridge->Backend()->Get(m_Wrapped, name, value));
    return value;
}

void TJVCLPersistent::SetPlatform(std::string_view name, const TWidgetValue& value)
{
    if (m_Wrapped == 0)
        RaiseVCLError(kNullError);
    TWidgetStatus status = m_Bridge->Backend()->Set(m_Wrapped, name, value);
    m_Bridge->Check();
    RaiseStatus(status);
}

bool TJVCLPersistent::GetValue(std::string_view name, TJValue& value, TJValueList* extra)
{
    // Script members and published properties come first. A platform property is tried only when
    // they do not answer, and never when unattached, because m_Class is then null.
    if (TJObject::GetValue(name, value, extra))
        return true;
    const TWidgetProperty* property = m_Class ? m_Class->FindProperty(name) : nullptr;
    if (!property || !property->Readable)
        return false;
    TWidgetValue read;
    // A failed read returns false instead of raising, so lookup can fall through, for example to
    // TJVCLComponent's child names.
    if (m_Bridge->Backend()->Get(m_Wrapped, property->Name, read) != TWidgetStatus::kOk)
        return false;
    m_Bridge->ToScript(read, value);
    // An object read once is kept as a member, so that the next read gives the same wrapper.
    if (value.IsObject() && value.ObjectValue())
        SetMemberDirect(name, value);
    return true;
}

bool TJVCLPersistent::SetValue(std::string_view name, const TJValue& value, TJValueList* extra)
{
    if (TJObject::SetValue(name, value, extra))
        return true;
    const TWidgetProperty* property = m_Class ? m_Class->FindProperty(name) : nullptr;
    if (!property || !property->Writable)
        return false;
    TWidgetValue written;
    // A value that cannot be converted to the property's platform type makes the set return false
    // without touching the object.
    if (!m_Bridge->FromScript(value, property->Type, written))
        return false;
    TWidgetStatus status = m_Bridge->Backend()->Set(m_Wrapped, property->Name, written);
    m_Bridge->Check();
    // Only kFailed raises. Other non-kOk statuses just return false to the caller.
    if (status == TWidgetStatus::kFailed)
        RaiseStatus(status);
    return status == TWidgetStatus::kOk;
}

void TJVCLPersistent::SetMember(std::string_view name, const TJValue& value, TJValueList* extra, bool subscript)
{
    TJObject::SetMember(name, value, extra, subscript);
    if (IsEventName(name))
        ConnectEvent(name, !value.IsUndefined() && !value.IsNull());
}

void TJVCLPersistent::ConnectEvent(std::string_view script_name, bool connected)
{
    // When unattached nothing is connected; the next Attach reconnects stored handlers. Names the
    // class does not declare as events are ignored.
    if (m_Wrapped == 0 || !m_Class)
        return;
    std::string platform = PlatformEventName(script_name);
    if (m_Class->HasEvent(platform))
        m_Bridge->Backend()->Connect(m_Wrapped, platform, connected);
}

bool TJVCLPersistent::HasKey(std::string_view name)
{
    return TJObject::HasKey(name) || (m_Class && m_Class->FindProperty(name));
}

void TJVCLPersistent::GetPropertyNames(std::vector<std::string>& list)
{
    TJObject::GetPropertyNames(list);
    if (!m_Class)
        return;
    // Platform properties that are already published are skipped, so no name is listed twice.
    for (const TWidgetProperty& property : m_Class->Properties)
        if (!IsPublishedName(property.Name))
            list.push_back(property.Name);
}

void TJVCLPersistent::Relay(TWidgetEvent& event)
{
    const std::string name = ScriptEventName(event.Name);
    // Events without a script handler are ignored before any argument is converted.
    if (!HasEventHandler(name))
        return;
    TJBaseEngine* engine = Engine();
    TJValueList args;
    // The sender: its wrapper when it is a component, otherwise this one.
    TJObject* sender = this;
    // When the event comes from another object, the sender is that object's wrapper from
    // CastHandle. When there is none, or the object is this one, the sender is this wrapper.
    if (event.Sender != 0 && event.Sender != m_Wrapped)
        if (TJVCLPersistent* other = CastHandle(engine, event.Sender))
            sender = other;
    args.Add(TJValue::Object(sender));
    // By-reference arguments become objects whose value is read back afterwards.
    std::vector<TJObject*> holders(event.Arguments.size(), nullptr);
    for (size_t i = 0; i < event.Arguments.size(); ++i) {
        TWidgetArgument& argument = event.Arguments[i];
        TJValue value;
        m_Bridge->ToScript(argument.Value, value);
        if (argument.ByReference) {
            TJObject* holder = nullptr;
            // A by-reference bool, string or number is boxed in a new object that the handler can
            // change. A rectangle, which already converts to an object, is passed itself.
            if (std::holds_alternative<bool>(argument.Value)) {
                auto* flag = NewObject<TJBooleanObject>(engine);
                flag->SetBool(std::get<bool>(argument.Value));
                holder = flag;
            } else if (std::holds_alternative<std::string>(argument.Value)) {
                auto* text = NewObject<TJStringObject>(engine);
                text->SetTextValue(value);
                holder = text;
            } else if (std::holds_alternative<int64_t>(argument.Value) || std::holds_alternative<double>(argument.Value)) {
                auto* number = NewObject<TJNumberObject>(engine);
                number->SetWrapped(value);
                holder = number;
            } else if (value.IsObject()) {
                holder = value.ObjectValue();  // a rectangle: the object itself is read back
            }
            if (holder) {
                // Each holder gets a reference so it survives the handler even if the handler
                // drops its own. Every path below releases it with DecRef.
                holder->IncRef();
                holders[i] = holder;
                value.SetObject(holder);
            }
        }
        args.Add(value);
    }
    TJValue ignored;
    try {
        CallEvent("", name, ignored, &args);
    } catch (...) {
        for (TJObject* holder : holders)
            if (holder)
                holder->DecRef();
        throw;
    }
    for (size_t i = 0; i < holders.size(); ++i) {
        TJObject* holder = holders[i];
        if (!holder)
            continue;
        TWidgetValue& out = event.Arguments[i].Value;
        if (auto* flag = dynamic_cast<TJBooleanObject*>(holder))
            out = flag->GetBool();
        else if (auto* number = dynamic_cast<TJNumberObject*>(holder))
            out = std::holds_alternative<double>(out) ? TWidgetValue(number->GetNumber())
                                                      : TWidgetValue(int64_t{number->GetInt()});
        else if (auto* text = dynamic_cast<TJStringObject*>(holder))
            out = Cp932ToUtf8(text->Text());
        else if (auto* rect = dynamic_cast<TJRect*>(holder))
            out = TWidgetRect{rect->GetLeft(), rect->GetTop(), rect->GetRight(), rect->GetBottom()};
        holder->DecRef();
    }
}

void TJVCLPersistent::M_assign(TJValueList* args, TJValue& result)
{
    CheckArgs(args, 1);
    // The result is this wrapper whether or not anything is copied.
    result.SetObject(this);
    const TJValue& other = (*args)[0];
    // A non-object or null argument does nothing. Any other object that is not a wrapper raises
    // EInvalidCast.
    if (!other.IsObject() || !other.ObjectValue())
        return;
    auto* wrapper = dynamic_cast<TJVCLPersistent*>(other.ObjectValue());
    if (!wrapper)
        RaiseScriptError("EInvalidCast", "Invalid class typecast");
    // A source wrapper with no object is skipped silently instead of raising.
    if (wrapper->Wrapped() == 0)
        return;
    const TWidgetValue from[] = {TWidgetObject{wrapper->Wrapped()}};
    TWidgetValue ignored;
    CallPlatform("Assign", from, ignored);
}

// ---- TJVCLComponent ----

TJVCLComponent::TJVCLComponent(TJBaseEngine* engine) : TJVCLPersistent(engine)
{
    SetScriptClassName("VCLComponent");
}

TJVCLComponent::~TJVCLComponent()
{
    // This is needed because the base destructor can only run the base ReleaseWrapped, which would
    // not clear m_ChildNames.
    ReleaseWrapped();
}

const TJMethodTable* TJVCLComponent::MethodTable() const
{
    static const TJMethodTable table(kComponentMethods, TJVCLPersistent::MethodTable());
    return &table;
}

const TJPropertyTable* TJVCLComponent::PublishedProperties() const
{
    static const TJPropertyTable table(kComponentProperties, TJVCLPersistent::PublishedProperties());
    return &table;
}

bool TJVCLComponent::Attach(TWidgetHandle object, bool owns)
{
    if (!TJVCLPersistent::Attach(object, owns))
        return false;
    if (m_Wrapped == 0)
        return true;
    TWidgetValue tag;
    // Tag is saved only when the platform returns it as an integer. It is narrowed to 32 bits.
    if (m_Bridge->Backend()->Get(m_Wrapped, "Tag", tag) == TWidgetStatus::kOk)
        if (const int64_t* n = std::get_if<int64_t>(&tag))
            m_SavedTag = static_cast<int32_t>(*n);
    // Mapping runs on each successful attach. The previous map was cleared by ReleaseWrapped at
    // the start of the base Attach.
    MapChildren();
    return true;
}

void TJVCLComponent::ReleaseWrapped()
{
    // An unattached wrapper has nothing to clear, because MapChildren fills the map only after a
    // successful attach.
    if (m_Wrapped == 0)
        return;
    ClearChildNames();
    TJVCLPersistent::ReleaseWrapped();
}

void TJVCLComponent::Detached()
{
    ClearChildNames();
    TJVCLPersistent::Detached();
}

void TJVCLComponent::ClearChildNames()
{
    // This wrapper is kept referenced while the child map is emptied, in the way CallPlatform
    // keeps it during a platform call.
    TJObjectRef keep(this, TJObjectRef::kRestore);
    m_ChildNames.ClearByKind({}, {});
}

void TJVCLComponent::HandleFreed(TJNotify* freed)
{
    TJVCLPersistent::HandleFreed(freed);
}

void TJVCLComponent::MapChildren()
{
    if (m_Wrapped == 0)
        return;
    TWidgetBackend* backend = m_Bridge->Backend();
    TWidgetValue count;
    if (backend->Get(m_Wrapped, "ComponentCount", count) != TWidgetStatus::kOk)
        return;
    // Each component is looked up by index. One whose Components call fails, or whose Name is
    // empty, is skipped. A named one becomes reachable as a member, such as form.Button1.
    for (int64_t i = 0; i < std::get<int64_t>(count); ++i) {
        const TWidgetValue at[] = {i};
        TWidgetValue child;
        if (backend->Call(m_Wrapped, "Components", at, child) != TWidgetStatus::kOk)
            continue;
        TWidgetHandle handle = std::get<TWidgetObject>(child).Handle;
        TWidgetValue name;
        if (backend->Get(handle, "Name", name) != TWidgetStatus::kOk || std::get<std::string>(name).empty())
            continue;
        if (TJVCLPersistent* wrapper = CastHandle(Engine(), handle))
            m_ChildNames.SetValue(Utf8ToCp932(std::get<std::string>(name)), TJValue::Object(wrapper));
    }
}

bool TJVCLComponent::GetValue(std::string_view name, TJValue& value, TJValueList* extra)
{
    if (TJVCLPersistent::GetValue(name, value, extra))
        return true;
    // Child names are consulted last, so a member or property with the same name wins.
    return m_ChildNames.GetValue(name, value);
}

bool TJVCLComponent::HasKey(std::string_view name)
{
    TJValue ignored;
    return TJVCLPersistent::HasKey(name) || m_ChildNames.GetValue(name, ignored);
}

void TJVCLComponent::GetPropertyNames(std::vector<std::string>& list)
{
    TJVCLPersistent::GetPropertyNames(list);
    std::vector<std::string> children;
    m_ChildNames.KeysByKind(children, {}, {});
    list.insert(list.end(), children.begin(), children.end());
}

void TJVCLComponent::GetEventNames(std::vector<std::string>& list)
{
    TJVCLPersistent::GetEventNames(list);
    // Platform events are listed only when the base produced no names. Each is turned into its
    // script form, "OnClick" to "onClick", and registered.
    if (!list.empty() || !m_Class)
        return;
    for (const std::string& event : m_Class->Events) {
        std::string name = ScriptEventName(event);
        RegisterEventName(name);
        list.push_back(name);
    }
}

int32_t TJVCLComponent::GetComponentCount()
{
    // An unattached wrapper reports 0 components and a ComponentIndex of -1 instead of raising.
    if (m_Wrapped == 0)
        return 0;
    TWidgetValue count = GetPlatform("ComponentCount");
    return static_cast<int32_t>(std::get<int64_t>(count));
}

int32_t TJVCLComponent::GetComponentIndex()
{
    if (m_Wrapped == 0)
        return -1;
    return static_cast<int32_t>(std::get<int64_t>(GetPlatform("ComponentIndex")));
}

void TJVCLComponent::SetComponentIndex(int32_t index)
{
    // With nullptr and 0 this only raises when no object is attached.
    CheckArgs(nullptr, 0);
    SetPlatform("ComponentIndex", int64_t{index});
}

bool TJVCLComponent::GetOwner(TJValue& value)
{
    // Without an object, Owner reads as null instead of raising.
    if (m_Wrapped == 0) {
        value.SetNull();
        return true;
    }
    m_Bridge->ToScript(GetPlatform("Owner"), value);
    return true;
}

void TJVCLComponent::M_components(TJValueList* args, TJValue& result)
{
    CheckArgs(args, 1);
    const TWidgetValue at[] = {int64_t{ArgInt(args, 0)}};
    TWidgetValue child;
    CallPlatform("Components", at, child);
    TWidgetValue name;
    TWidgetHandle handle = std::get<TWidgetObject>(child).Handle;
    // The wrapper already mapped under the child's name is returned when possible, so
    // components(i) and the named member give the same object.
    if (m_Bridge->Backend()->Get(handle, "Name", name) == TWidgetStatus::kOk &&
        m_ChildNames.GetValue(Utf8ToCp932(std::get<std::string>(name)), result))
        return;
    m_Bridge->ToScript(child, result);
}

// ---- TJVCLControl ----

TJVCLControl::TJVCLControl(TJBaseEngine* engine) : TJVCLComponent(engine) { SetScriptClassName("VCLControl"); }

const TJMethodTable* TJVCLControl::MethodTable() const
{
    static const TJMethodTable table(kControlMethods, TJVCLComponent::MethodTable());
    return &table;
}

const TJPropertyTable* TJVCLControl::PublishedProperties() const
{
    static const TJPropertyTable table(kControlProperties, TJVCLComponent::PublishedProperties());
    return &table;
}

void TJVCLControl::Construct(TJValueList* args)
{
    TJVCLComponent::Construct(args);
    // The first constructor argument, if it is an attached window control, becomes the platform
    // Parent, as in new VCLButton(form). Any other first argument is ignored.
    if (!HasArg(args, 0) || m_Wrapped == 0)
        return;
    if (auto* parent = dynamic_cast<TJVCLWinControl*>((*args)[0].ObjectValue()); parent && parent->Wrapped())
        SetPlatform("Parent", TWidgetObject{parent->Wrapped()});
}

bool TJVCLControl::GetParent(TJValue& value)
{
    if (m_Wrapped == 0) {
        value.SetNull();
        return true;
    }
    m_Bridge->ToScript(GetPlatform("Parent"), value);
    return true;
}

bool TJVCLControl::SetParent(const TJValue& value)
{
    CheckArgs(nullptr, 0);
    // Null, or an object value that is null, clears the platform parent.
    if (value.IsNull() || (value.IsObject() && !value.ObjectValue())) {
        SetPlatform("Parent", TWidgetObject{0});
        return true;
    }
    auto* parent = dynamic_cast<TJVCLWinControl*>(value.ObjectValue());
    if (!parent)
        RaiseArgumentsError();
    // An unattached parent raises the null error under the parent's own VCLClass.
    parent->CheckArgs(nullptr, 0);
    SetPlatform("Parent", TWidgetObject{parent->Wrapped()});
    return true;
}

void TJVCLControl::M_bringToFront(TJValueList* args, TJValue& result) { Forward("BringToFront", 0, args, result); }
void TJVCLControl::M_sendToBack(TJValueList* args, TJValue& result) { Forward("SendToBack", 0, args, result); }
void TJVCLControl::M_hide(TJValueList* args, TJValue& result) { Forward("Hide", 0, args, result); }
void TJVCLControl::M_show(TJValueList* args, TJValue& result) { Forward("Show", 0, args, result); }
void TJVCLControl::M_invalidate(TJValueList* args, TJValue& result) { Forward("Invalidate", 0, args, result); }
void TJVCLControl::M_refresh(TJValueList* args, TJValue& result) { Forward("Refresh", 0, args, result); }
void TJVCLControl::M_repaint(TJValueList* args, TJValue& result) { Forward("Repaint", 0, args, result); }
void TJVCLControl::M_update(TJValueList* args, TJValue& result) { Forward("Update", 0, args, result); }
void TJVCLControl::M_hasParent(TJValueList* args, TJValue& result) { Forward("HasParent", 0, args, result); }
// SetBounds requires four script arguments and Perform three. Fewer raise "arguments error" before
// any platform call.
void TJVCLControl::M_setBounds(TJValueList* args, TJValue& result) { Forward("SetBounds", 4, args, result); }
void TJVCLControl::M_clientToScreen(TJValueList* args, TJValue& result) { Forward("ClientToScreen", 1, args, result); }
void TJVCLControl::M_screenToClient(TJValueList* args, TJValue& result) { Forward("ScreenToClient", 1, args, result); }
void TJVCLControl::M_perform(TJValueList* args, TJValue& result) { Forward("Perform", 3, args, result); }

// ---- TJVCLWinControl ----

TJVCLWinControl::TJVCLWinControl(TJBaseEngine* engine) : TJVCLControl(engine)
{
    SetScriptClassName("VCLWinControl");
}

const TJMethodTable* TJVCLWinControl::MethodTable() const
{
    static const TJMethodTable table(kWinControlMethods, TJVCLControl::MethodTable());
    return &table;
}

void TJVCLWinControl::GetEventNames(std::vector<std::string>& list)
{
    TJVCLControl::GetEventNames(list);
    // The two drop events are added on top of the platform's events, unless they are already
    // listed.
    for (const char* name : {"onDragDropText", "onDragDropFiles"})
        if (std::find(list.begin(), list.end(), name) == list.end())
            list.push_back(name);
}

void TJVCLWinControl::M_canFocus(TJValueList* args, TJValue& result) { Forward("CanFocus", 0, args, result); }
void TJVCLWinControl::M_focused(TJValueList* args, TJValue& result) { Forward("Focused", 0, args, result); }
void TJVCLWinControl::M_handleAllocated(TJValueList* args, TJValue& result)
{
    Forward("HandleAllocated", 0, args, result);
}
void TJVCLWinControl::M_containsControl(TJValueList* args, TJValue& result)
{
    CheckArgs(args, 1);
    auto* control = dynamic_cast<TJVCLControl*>((*args)[0].ObjectValue());
    // An argument that is not an attached control answers false without calling the platform.
    if (!control || control->Wrapped() == 0) {
        result.SetBool(false);
        return;
    }
    Forward("ContainsControl", 1, args, result);
}
void TJVCLWinControl::M_controlAtPos(TJValueList* args, TJValue& result) { Forward("ControlAtPos", 2, args, result); }
void TJVCLWinControl::M_findChildControl(TJValueList* args, TJValue& result)
{
    Forward("FindChildControl", 1, args, result);
}
void TJVCLWinControl::M_controls(TJValueList* args, TJValue& result) { Forward("Controls", 1, args, result); }
void TJVCLWinControl::M_flipChildren(TJValueList* args, TJValue& result) { Forward("FlipChildren", 1, args, result); }
void TJVCLWinControl::M_disableAlign(TJValueList* args, TJValue& result) { Forward("DisableAlign", 0, args, result); }
void TJVCLWinControl::M_enableAlign(TJValueList* args, TJValue& result) { Forward("EnableAlign", 0, args, result); }
void TJVCLWinControl::M_handleNeeded(TJValueList* args, TJValue& result) { Forward("HandleNeeded", 0, args, result); }
void TJVCLWinControl::M_realign(TJValueList* args, TJValue& result) { Forward("Realign", 0, args, result); }
void TJVCLWinControl::M_setFocus(TJValueList* args, TJValue& result) { Forward("SetFocus", 0, args, result); }
void TJVCLWinControl::M_scaleBy(TJValueList* args, TJValue& result) { Forward("ScaleBy", 2, args, result); }
void TJVCLWinControl::M_scrollBy(TJValueList* args, TJValue& result) { Forward("ScrollBy", 2, args, result); }
