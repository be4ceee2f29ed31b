// conversions.h - script values to variants and back: the only place where they meet.
//
// ValueToVariant: null gives a null variant, an integer a 4-byte integer, a double a double, a string (and a
// String or StringBuffer object) a string, a boolean a boolean, a dispatch a dispatch; an ActiveXObject passes its
// dispatch and a Date object its date (local time, in the automation-date form); every other object and
// undefined, functions, the infinities, NaN, regexp literals and events give an empty variant.
//
// VariantToValue: null gives vtNull; 2- and 4-byte and unsigned 1-byte integers vtInteger; single and double
// vtDouble; a date a new Date object when an engine is given, vtUndefined otherwise; a string (or a nested
// variant's string form) vtString; a dispatch a new ActiveXObject wrapping it when an engine is given, vtDispatch
// otherwise; a boolean vtBool; everything else (empty, 8-byte integers, currency, errors, unknown objects,
// arrays) vtUndefined. Objects made here are made through the engine by class name, so this layer holds no script
// class of its own; the engine keeps them as temporaries of the running statement.
//
// Strings are CP932 on the script side and UTF-8 in variants.
#pragma once

#include "automation/variant.h"
#include "core/value.h"

class TJBaseEngine;

TVariant ValueToVariant(const TJValue& value);
TJValue VariantToValue(const TVariant& variant, TJBaseEngine* engine);

// Dates: a time value (milliseconds since 1970 UTC) and an automation date (local days since 1899-12-30).
double AutomationDateFromTimeValue(double ms);
double TimeValueFromAutomationDate(double automation_date);
