// vcl_bridge.cpp - the engine's side of the window backend: wrappers by handle, events, pending errors, values.
#include "gui/vcl_bridge.h"

#include "core/base_engine.h"
#include "core/object_ref.h"
#include "core/value_list.h"
#include "gui/vcl_caster.h"
#include "gui/vcl_persistent.h"
#include "host/point_rect.h"
#include "host/strings_object.h"
#include "platform/codepage.h"

TJVCLBridge::TJVCLBridge(TJBaseEngine* engine, TWidgetLoader* loader) : m_Engine(engine), m_Loader(loader)
{
    // Both callbacks capture this. The listener id is kept so the destructor can remove them
    // before the bridge is freed.
    m_Listener = m_Loader->Listen([this](TWidgetEvent& event) { return OnEvent(event); },
                                  [this](TWidgetHandle handle) { OnDestroyed(handle); });
}

TJVCLBridge::~TJVCLBridge()
{
    m_Loader->Unlisten(m_Listener);
}

// The result is null without an engine or without a window library. The first call makes the
// bridge and stores it in services.WindowState, and later calls return that same object. The raw
// pointer stays valid while WindowState holds the bridge.
TJVCLBridge* TJVCLBridge::Of(TJBaseEngine* engine)
{
    if (!engine)
        return nullptr;
    THostServices& services = engine->Services();
    if (!services.Windows)
        return nullptr;
    if (!services.WindowState) {
        auto bridge = std::make_shared<TJVCLBridge>(engine, services.Windows);
        // What a handler raised while the event loop waited in the toolkit is raised there.
        if (services.ProcessMessages) {
            TJVCLBridge* self = bridge.get();
            // The previous pump is captured by value and still runs first. Check then raises
            // whatever a handler left pending during that wait, so the exception surfaces in the
            // engine and never inside the toolkit.
            services.ProcessMessages = [self, pump = services.ProcessMessages](int32_t max_wait_ms) {
                bool answer = pump(max_wait_ms);
                self->Check();
                return answer;
            };
        }
        services.WindowState = bridge;
    }
    return static_cast<TJVCLBridge*>(services.WindowState.get());
}

TWidgetBackend* TJVCLBridge::Backend()
{
    return m_Loader->Backend();
}

const std::string& TJVCLBridge::Failure() const
{
    return m_Loader->Failure();
}

TJVCLPersistent* TJVCLBridge::WrapperOf(TWidgetHandle handle) const
{
    auto found = m_Wrappers.find(handle);
    return found == m_Wrappers.end() ? nullptr : found->second;
}

void TJVCLBridge::Bind(TWidgetHandle handle, TJVCLPersistent* wrapper)
{
    m_Wrappers[handle] = wrapper;
}

// The entry is removed only when it still names this wrapper. A wrapper that lets go late
// therefore cannot erase a newer wrapper bound to the same handle.
void TJVCLBridge::Unbind(TWidgetHandle handle, TJVCLPersistent* wrapper)
{
    auto found = m_Wrappers.find(handle);
    if (found != m_Wrappers.end() && found->second == wrapper)
        m_Wrappers.erase(found);
}

void TJVCLBridge::Check()
{
    if (!m_Pending)
        return;
    // m_Pending is cleared before rethrowing. Otherwise every later event would keep unwinding,
    // and the next Check would raise the same exception again.
    std::exception_ptr pending = m_Pending;
    m_Pending = nullptr;
    std::rethrow_exception(pending);
}

TWidgetFlow TJVCLBridge::OnEvent(TWidgetEvent& event)
{
    // Events of handles with no wrapper pass through. While an exception is pending, no handler
    // runs and each event asks the backend to unwind.
    TJVCLPersistent* wrapper = WrapperOf(event.Object);
    if (!wrapper || m_Pending)
        return m_Pending ? TWidgetFlow::kUnwind : TWidgetFlow::kContinue;
    // The handler may drop the last reference to the wrapper; it stays until the relay is done.
    TJObjectRef keep(wrapper, TJObjectRef::kRestore);
    try {
        wrapper->Relay(event);
    } catch (...) {
        // Exit, abort, and errors raised outside any handler end the script: they are raised again when the
        // backend call that dispatched this event returns.
        m_Pending = std::current_exception();
        return TWidgetFlow::kUnwind;
    }
    return TWidgetFlow::kContinue;
}

void TJVCLBridge::OnDestroyed(TWidgetHandle handle)
{
    // The entry is erased before Detached runs, so a lookup made during detaching no longer finds
    // this wrapper.
    auto found = m_Wrappers.find(handle);
    if (found == m_Wrappers.end())
        return;
    TJVCLPersistent* wrapper = found->second;
    m_Wrappers.erase(found);
    wrapper->Detached();
}

// ---- Conversions ----

void TJVCLBridge::ToScript(const TWidgetValue& from, TJValue& to)
{
    // Starting from undefined means that an alternative not handled below, such as an empty value,
    // arrives as undefined.
    to.SetUndefined();
    if (const bool* flag = std::get_if<bool>(&from)) {
        to.SetBool(*flag);
    } else if (const int64_t* n = std::get_if<int64_t>(&from)) {
        // Values outside the 32-bit range become doubles. For example, 3000000000 becomes 3e9, and
        // magnitudes above 2^53 lose precision.
        if (*n >= INT32_MIN && *n <= INT32_MAX)
            to.SetInteger(static_cast<int32_t>(*n));
        else
            to.SetDouble(static_cast<double>(*n));
    } else if (const double* d = std::get_if<double>(&from)) {
        to.SetDouble(*d);
    } else if (const std::string* text = std::get_if<std::string>(&from)) {
        to.SetString(Utf8ToCp932(*text));
    } else if (const auto* lines = std::get_if<std::vector<std::string>>(&from)) {
        auto* list = NewObject<TJStringsObject>(m_Engine);
        for (const std::string& line : *lines)
            list->OwnLines().Add(Utf8ToCp932(line));
        // New script objects are passed to KeepAsTemporary before being handed out; the point and
        // rectangle branches do the same.
        m_Engine->KeepAsTemporary(list);
        to.SetObject(list);
    } else if (const auto* object = std::get_if<TWidgetObject>(&from)) {
        // Handle 0, or a handle that no caster can wrap, becomes null.
        TJVCLPersistent* wrapper = CastHandle(m_Engine, object->Handle);
        if (wrapper)
            to.SetObject(wrapper);
        else
            to.SetNull();
    } else if (const auto* point = std::get_if<TWidgetPoint>(&from)) {
        auto* made = NewObject<TJPoint>(m_Engine);
        made->SetX(point->X);
        made->SetY(point->Y);
        m_Engine->KeepAsTemporary(made);
        to.SetObject(made);
    } else if (const auto* rect = std::get_if<TWidgetRect>(&from)) {
        auto* made = NewObject<TJRect>(m_Engine);
        made->SetLeft(rect->Left);
        made->SetTop(rect->Top);
        made->SetRight(rect->Right);
        made->SetBottom(rect->Bottom);
        m_Engine->KeepAsTemporary(made);
        to.SetObject(made);
    }
}

bool TJVCLBridge::FromScript(const TJValue& from, TWidgetType type, TWidgetValue& to)
{
    switch (type) {
    case TWidgetType::kBool:
        to = ValueToBool(from);
        return true;
    case TWidgetType::kInteger:
        // Integers go through ValueToInt32, so only 32-bit values reach the backend even though
        // the variant holds int64_t.
        to = static_cast<int64_t>(ValueToInt32(from));
        return true;
    case TWidgetType::kFloat:
        to = ValueToNumber(from);
        return true;
    case TWidgetType::kString:
    // Enumerations and sets cross as their names, converted to UTF-8 like any text.
    case TWidgetType::kEnum:
    case TWidgetType::kSet:
        to = Cp932ToUtf8(ValueToString(from));
        return true;
    case TWidgetType::kLines:
        // A string-list object sends its lines one by one. Any other value is sent as a single
        // string.
        if (auto* list = dynamic_cast<TJBaseStringsObject*>(from.ObjectValue())) {
            std::vector<std::string> lines;
            for (int32_t i = 0; i < list->Lines().Count(); ++i)
                lines.push_back(Cp932ToUtf8(list->Lines().Get(i)));
            to = std::move(lines);
        } else {
            to = Cp932ToUtf8(ValueToString(from));
        }
        return true;
    case TWidgetType::kObject:
        // Null, or an object value with no object, clears the property by sending handle 0.
        if (from.IsNull() || (from.IsObject() && !from.ObjectValue())) {
            to = TWidgetObject{0};
            return true;
        }
        // A wrapper whose handle is 0, for example a detached one, has no form, so the call
        // returns false.
        if (auto* wrapper = dynamic_cast<TJVCLPersistent*>(from.ObjectValue()); wrapper && wrapper->Wrapped()) {
            to = TWidgetObject{wrapper->Wrapped()};
            return true;
        }
        return false;
    case TWidgetType::kPoint:
    case TWidgetType::kRect:
        to = Argument(from);
        // Argument yields an empty value only for undefined, so this fails only for undefined.
        // Other values still give some value, possibly a string.
        return !std::holds_alternative<std::monostate>(to);
    }
    return false;
}

TWidgetValue TJVCLBridge::Argument(const TJValue& from)
{
    // The order of the checks decides the result. Null becomes handle 0, and numbers keep their
    // kind.
    if (from.IsNull())
        return TWidgetObject{0};
    if (from.IsBool())
        return ValueToBool(from);
    if (from.IsInteger())
        return static_cast<int64_t>(ValueToInt32(from));
    // NaN and infinity are tested separately from IsDouble, so they still cross as numbers.
    if (from.IsDouble() || from.IsNaN() || from.IsInfinity())
        return ValueToNumber(from);
    TJObject* object = from.IsObject() ? from.ObjectValue() : nullptr;
    if (!object)
        return from.IsUndefined() ? TWidgetValue() : TWidgetValue(Cp932ToUtf8(ValueToString(from)));
    if (auto* wrapper = dynamic_cast<TJVCLPersistent*>(object))
        return TWidgetObject{wrapper->Wrapped()};
    if (auto* rect = dynamic_cast<TJRect*>(object))
        return TWidgetRect{rect->GetLeft(), rect->GetTop(), rect->GetRight(), rect->GetBottom()};
    // A point: any object with the members x and y.
    if (object->HasKey("x") && object->HasKey("y")) {
        TJValue x, y;
        object->GetMember("x", true, x, nullptr);
        object->GetMember("y", true, y, nullptr);
        return TWidgetPoint{ValueToInt32(x), ValueToInt32(y)};
    }
    // Any other object crosses as its string conversion.
    return Cp932ToUtf8(ValueToString(from));
}
