// qt_catalogue.h - the platform classes on Qt: one row per class, with its property, event and method rows.
//
// A class row names the platform class ("TButton"), its base ("TButtonControl") and how to make one (the Qt class
// behind it: TButton is a QPushButton). Its property rows are {name, type, get, set, stored}, its event rows bind
// the Qt signal or input event to the sink, its method rows call the Qt operation; a class has only its own rows,
// the base's come with the chain. So a control is a row and a few functions, never a branch in the backend. Names
// the rows lack are tried on the Qt object's own properties (QMetaObject) under Qt's names.
#pragma once

#include <QObject>

#include <span>
#include <string_view>

#include "platform/widgets.h"

class TQtBackend;

// Reads a property into value; false when the object cannot give it now.
using TQtGetter = bool (*)(TQtBackend& backend, QObject* object, TWidgetValue& value);
// Writes a property; kBadValue for a value of the wrong type or range.
using TQtSetter = TWidgetStatus (*)(TQtBackend& backend, QObject* object, const TWidgetValue& value);
// Calls a method.
using TQtCaller = TWidgetStatus (*)(TQtBackend& backend, QObject* object, std::span<const TWidgetValue> args,
                                    TWidgetValue& result);
// Connects or disconnects an event of the object (whose handle is given) to the backend's sink.
using TQtBinder = void (*)(TQtBackend& backend, QObject* object, TWidgetHandle handle, bool connect);

struct TQtPropertyRow {
    const char* Name;
    TWidgetType Type;
    TQtGetter Get;  // null: write-only
    TQtSetter Set;  // null: read-only
    bool Stored;
};

struct TQtEventRow {
    const char* Name;
    TQtBinder Bind;
};

struct TQtMethodRow {
    const char* Name;
    TQtCaller Call;
};

struct TQtClass {
    const char* Name;
    const char* Base;  // null for the root
    // Makes a new object; null for classes that are not created directly.
    QObject* (*Make)(TQtBackend& backend);
    std::span<const TQtPropertyRow> Properties;
    std::span<const TQtEventRow> Events;
    std::span<const TQtMethodRow> Methods;
    const TQtClass* BaseClass = nullptr;  // filled when the catalogue is linked
};

// Every class of the catalogue, bases before the classes derived from them, linked.
std::span<TQtClass> CatalogueClasses();
// The class of that name (any case), or null.
const TQtClass* FindCatalogueClass(std::string_view name);
// The rows found along the chain of a class, the class's own first; null when none.
const TQtPropertyRow* FindPropertyRow(const TQtClass* cls, std::string_view name);
const TQtEventRow* FindEventRow(const TQtClass* cls, std::string_view name);
const TQtMethodRow* FindMethodRow(const TQtClass* cls, std::string_view name);
// Whether the class is the one named or derives from it.
bool ClassInherits(const TQtClass* cls, std::string_view name);
