// qt_events.h - binding the catalogue's events: Qt signals and input events to the backend's sink.
//
// A signal event is connected through a context object per object and event (its deletion ends the connection).
// Input events (keys, mouse, focus, size, visibility, activation) go through one event filter installed on the
// object; each event is passed on only when its bit is set for the object. Key codes and shift states reach the
// sink in the platform's terms: virtual-key codes, "ssShift,ssCtrl" and "mbLeft".
#pragma once

#include <QObject>

#include <functional>

#include "platform/qt/qt_backend.h"

// Connects the event to a function that builds the arguments (a signal's arguments are caught by the lambda the
// row writes), or ends the connection.
template <class Signal, class Slot>
void BindSignal(TQtBackend& backend, QObject* object, TWidgetHandle handle, const char* event, Signal signal,
                Slot slot, bool connect)
{
    QObject*& context = backend.ContextSlot(handle, event);
    delete context;
    context = nullptr;
    if (!connect)
        return;
    context = new QObject(object);
    QObject::connect(static_cast<typename QtPrivate::FunctionPointer<Signal>::Object*>(object), signal, context, slot);
}

// Fires an event without arguments of the object.
void FireSimple(TQtBackend& backend, TWidgetHandle handle, const char* event);

// Sets or clears an input event's bit, installing the filter on the object the first time.
void BindInput(TQtBackend& backend, QObject* object, TWidgetHandle handle, uint32_t bit, bool connect);

// The platform's virtual-key code of a Qt key (0 for keys it has none for), and the shift state's names.
int VirtualKeyOf(int qt_key);
std::string ShiftText(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = Qt::NoButton);
