// conversions.cpp - script values to variants and back.
#include "automation/conversions.h"

#include <cmath>

#include "automation/dispatch.h"
#include "core/base_engine.h"
#include "core/object.h"
#include "core/value_list.h"
#include "platform/codepage.h"
#include "text/date_calc.h"

// Goes through a broken-down date: the milliseconds become a UTC date-time, that is shifted to
// local time, and the local date-time is counted as automation days, so the same time value gives
// different dates in different time zones.
double AutomationDateFromTimeValue(double ms)
{
    return AutomationDateFromDateTime(LocalDateTimeFromUtc(DateTimeFromMs(ms)));
}

// The reverse path: the automation days are read as a local date-time, shifted to UTC and counted
// as milliseconds.
double TimeValueFromAutomationDate(double automation_date)
{
    return MsValueOfDateTime(UtcDateTimeFromLocal(DateTimeFromAutomationDate(automation_date)));
}

TVariant ValueToVariant(const TJValue& value)
{
    switch (value.Kind()) {
    case vtNull:
        return TVariant::Null();
    case vtInteger:
        return TVariant::Int32(value.IntValue());
    case vtDouble:
        return TVariant::Double(value.NumberValue());
    case vtString:
        return TVariant::String(Cp932ToUtf8(value.Text()));
    case vtBool:
        return TVariant::Bool(value.BoolValue());
    case vtDispatch:
        // A dispatch value that is not an automation object gives an empty variant; one that is,
        // but offers no dispatch interface, passes as an unknown-object variant.
        if (IAutoUnknown* object = AsAutoUnknown(value.DispatchValue())) {
            if (IAutoDispatch* dispatch = object->AsDispatch())
                return TVariant::Dispatch(dispatch);
            return TVariant::Unknown(object);
        }
        return TVariant();
    case vtObject: {
        TJObject* object = value.ObjectValue();
        // An ActiveXObject holds its server in the property "disp", and the recursive call
        // converts that value; without the property the result is empty.
        if (object->HasTrait(kTraitActiveX)) {
            TJValue disp;
            if (object->GetValue("disp", disp, nullptr))
                return ValueToVariant(disp);
            return TVariant();
        }
        if (object->HasTrait(kTraitDate)) {
            double ms = object->ToNumber();
            // An invalid date (NaN or an infinite time value) has no automation date, so it gives
            // an empty variant.
            if (!std::isfinite(ms))
                return TVariant();
            return TVariant::Date(AutomationDateFromTimeValue(ms));
        }
        // Only String and StringBuffer objects pass, as their text; any other object gives an
        // empty variant.
        if (IsStringLike(value))
            return TVariant::String(Cp932ToUtf8(ValueToString(value)));
        return TVariant();
    }
    default:
        return TVariant();
    }
}

TJValue VariantToValue(const TVariant& variant, TJBaseEngine* engine)
{
    switch (variant.Type()) {
    case TVarType::Null:
        return TJValue::Null();
    case TVarType::I2:
    case TVarType::I4:
    case TVarType::UI1:
        return TJValue::Integer(static_cast<int32_t>(variant.IntValue()));
    case TVarType::R4:
    case TVarType::R8:
        return TJValue::Double(variant.RealValue());
    case TVarType::Date: {
        // Without an engine no Date object can be made, so the date is lost and the result is
        // undefined.
        if (!engine)
            return TJValue();
        double ms = TimeValueFromAutomationDate(variant.RealValue());
        TJValueList args;
        args.AddDouble(ms);
        return TJValue::Object(engine->MakeObject("Date", &args));
    }
    case TVarType::BStr:
        return TJValue::String(Utf8ToCp932(variant.Text()));
    case TVarType::Variant: {
        std::string text;
        // A nested variant is not unwrapped by type; its text form is taken and arrives as a
        // string.
        variant.ToText(text);
        return TJValue::String(Utf8ToCp932(text));
    }
    case TVarType::Dispatch: {
        IAutoDispatch* dispatch = variant.DispatchObject();
        TJValue d = TJValue::Dispatch(dispatch);
        // The raw dispatch value is returned when there is no engine to make a wrapper, or when
        // the dispatch is null.
        if (!engine || !dispatch)
            return d;
        return TJValue::Object(engine->WrapPrimitive(d));
    }
    case TVarType::Bool:
        // Any nonzero value reads as true, so both -1 and 1 give true.
        return TJValue::Bool(variant.IntValue() != 0);
    default:
        return TJValue();
    }
}
