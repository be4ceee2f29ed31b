// events.h - firing a script event from host code.
//
// Host objects tell scripts that something happened (a socket's status changed, an automation server raised an
// event, a window was clicked) through one helper, so every event finds its handler, keeps its object alive and
// routes errors the same way:
//   - the handler is the object's own member `name` (an "onClick" assigned by the script) or, with a prefix, the
//     running script's variable prefix + name (the functions an automation event sink or WScript.ConnectObject
//     names); a function, or a string that is compiled as an expression;
//   - nothing happens while no script runs, or when there is no such handler;
//   - the object stays alive while its handler runs, even when the handler drops its last holder;
//   - a script error inside the handler is reported like an uncaught error and never reaches the host code that
//     fired the event; exit, abort and platform errors pass on.
#pragma once

#include <string_view>

class TJObject;
class TJValue;
class TJValueList;

// Fires the event; true when a handler ran. The result, when asked for, receives the handler's value.
bool FireEvent(TJObject& object, std::string_view prefix, std::string_view name, TJValueList* args = nullptr,
               TJValue* result = nullptr);
