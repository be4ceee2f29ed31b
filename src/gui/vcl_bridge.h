// vcl_bridge.h - TJVCLBridge, what one engine's GUI wrappers share: the window backend, the wrapper of each
// platform object, the events coming back, and the value conversions.
//
// The bridge is made by the first GUI wrapper of an engine and kept in the engine's host services (WindowState),
// so it outlives every wrapper of the engine. It listens to the window library for the engine's handles:
//   - Wrappers. Each platform object has at most one wrapper while it lives (the platform's tag that held the
//     wrapper is this table): Bind when a wrapper attaches, Unbind when it lets go. The table holds no count.
//   - Events. An event of a bound handle goes to its wrapper's relay (TJVCLPersistent::Relay). What the relay
//     raises that must end the script (exit, abort, an error outside a handler) is kept as pending, the backend is
//     told to unwind, and the backend call that was running raises it again on return (Check): nothing thrown ever
//     crosses the toolkit.
//   - Destruction. A handle the platform destroyed detaches its wrapper, which then answers "VCL is null".
//
// Values. Text crosses as UTF-8 and is CP932 in the engine; objects cross as handles and become wrappers (Cast);
// points and rectangles become new Point and Rect objects; enumerations and sets are their names.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/value.h"
#include "platform/widgets.h"

class TJBaseEngine;
class TJObject;
class TJVCLPersistent;

class TJVCLBridge
{
public:
    TJVCLBridge(TJBaseEngine* engine, TWidgetLoader* loader);
    ~TJVCLBridge();
    TJVCLBridge(const TJVCLBridge&) = delete;
    TJVCLBridge& operator=(const TJVCLBridge&) = delete;

    // The engine's bridge, made on first use; null when the engine has no window library.
    static TJVCLBridge* Of(TJBaseEngine* engine);

    // The backend, loading it now; null without a display (Failure says why).
    TWidgetBackend* Backend();
    const std::string& Failure() const;

    TJVCLPersistent* WrapperOf(TWidgetHandle handle) const;
    void Bind(TWidgetHandle handle, TJVCLPersistent* wrapper);
    void Unbind(TWidgetHandle handle, TJVCLPersistent* wrapper);

    // Raises what an event handler left pending during the last backend call.
    void Check();

    // ---- Conversions ----
    // A backend value as a script value; objects are cast to their wrappers.
    void ToScript(const TWidgetValue& from, TJValue& to);
    // A script value as a backend value of the property's type; false when it has no such form.
    bool FromScript(const TJValue& from, TWidgetType type, TWidgetValue& to);
    // A script value as a method argument: wrappers become handles, points and rectangles theirs, the rest plain.
    TWidgetValue Argument(const TJValue& from);

private:
    TWidgetFlow OnEvent(TWidgetEvent& event);
    void OnDestroyed(TWidgetHandle handle);

    TJBaseEngine* m_Engine;
    TWidgetLoader* m_Loader;
    int m_Listener = 0;
    std::unordered_map<TWidgetHandle, TJVCLPersistent*> m_Wrappers;
    std::exception_ptr m_Pending;
};
