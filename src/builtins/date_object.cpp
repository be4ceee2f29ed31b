// date_object.cpp - the script class "Date".
#include "builtins/date_object.h"

#include <cmath>

#include "core/args.h"
#include "core/errors.h"
#include "core/value_list.h"
#include "text/date_calc.h"
#include "text/date_text.h"

namespace {

// The text of a Date outside the calendar.
constexpr const char* kInvalidDateText = "Invalid Date";

// Setter components must lie in this range.
constexpr int32_t kMaxComponent = 65535;
// getYear counts the years before this one from 1900, and refuses those before 1900.
constexpr int32_t kShortYearEnd = 2000;
// getYear gives Year - 1900 for the years 1900 to 1999 and the full year from 2000: 1999 gives 99,
// 2005 gives 2005; setYear adds it to values below 100.
constexpr int32_t kShortYearBase = 1900;
// setYear takes a year below this one as a year of the 1900s.
constexpr int32_t kTwoDigitYearEnd = 100;
// Date.UTC takes at most these components: year, month, day, hour, minute, second, millisecond.
constexpr int32_t kUtcComponents = 7;

using TPart = TJDateObject::TPart;

// valueOf shares getTime, toLocaleString shares toString, and toUTCString shares toGMTString;
// parse and UTC are instance methods like the others.
constexpr TJMethodEntry<TJDateObject> kDateMethods[] = {
    {"getFullYear", &TJDateObject::M_getFullYear},
    {"getUTCFullYear", &TJDateObject::M_getUTCFullYear},
    {"getYear", &TJDateObject::M_getYear},
    {"getUTCYear", &TJDateObject::M_getUTCYear},
    {"getMonth", &TJDateObject::M_getMonth},
    {"getUTCMonth", &TJDateObject::M_getUTCMonth},
    {"getDate", &TJDateObject::M_getDate},
    {"getUTCDate", &TJDateObject::M_getUTCDate},
    {"getDay", &TJDateObject::M_getDay},
    {"getUTCDay", &TJDateObject::M_getUTCDay},
    {"getHours", &TJDateObject::M_getHours},
    {"getUTCHours", &TJDateObject::M_getUTCHours},
    {"getMinutes", &TJDateObject::M_getMinutes},
    {"getUTCMinutes", &TJDateObject::M_getUTCMinutes},
    {"getSeconds", &TJDateObject::M_getSeconds},
    {"getUTCSeconds", &TJDateObject::M_getUTCSeconds},
    {"getMilliseconds", &TJDateObject::M_getMilliseconds},
    {"getUTCMilliseconds", &TJDateObject::M_getUTCMilliseconds},
    {"getTime", &TJDateObject::M_getTime},
    {"valueOf", &TJDateObject::M_getTime},
    {"getTimezoneOffset", &TJDateObject::M_getTimezoneOffset},
    {"setFullYear", &TJDateObject::M_setFullYear},
    {"setUTCFullYear", &TJDateObject::M_setUTCFullYear},
    {"setYear", &TJDateObject::M_setYear},
    {"setUTCYear", &TJDateObject::M_setUTCYear},
    {"setMonth", &TJDateObject::M_setMonth},
    {"setUTCMonth", &TJDateObject::M_setUTCMonth},
    {"setDate", &TJDateObject::M_setDate},
    {"setUTCDate", &TJDateObject::M_setUTCDate},
    {"setHours", &TJDateObject::M_setHours},
    {"setUTCHours", &TJDateObject::M_setUTCHours},
    {"setMinutes", &TJDateObject::M_setMinutes},
    {"setUTCMinutes", &TJDateObject::M_setUTCMinutes},
    {"setSeconds", &TJDateObject::M_setSeconds},
    {"setUTCSeconds", &TJDateObject::M_setUTCSeconds},
    {"setMilliseconds", &TJDateObject::M_setMilliseconds},
    {"setUTCMilliseconds", &TJDateObject::M_setUTCMilliseconds},
    {"setTime", &TJDateObject::M_setTime},
    {"toString", &TJDateObject::M_toString},
    {"toLocaleString", &TJDateObject::M_toString},
    {"toGMTString", &TJDateObject::M_toGMTString},
    {"toUTCString", &TJDateObject::M_toGMTString},
    {"parse", &TJDateObject::M_parse},
    {"UTC", &TJDateObject::M_UTC},
};

// "format" is the picture FormatDatePicture uses for the local and UTC texts.
constexpr TJPropertyEntry kDateProperties[] = {
    StringProperty<&TJDateObject::GetFormat, &TJDateObject::SetFormat>("format"),
};

// The current time, taken in milliseconds and turned into the date-time form that m_UtcTime holds.
double NowDateTime() { return DateTimeFromMs(static_cast<double>(NowMs())); }

} // namespace

TJDateObject::TJDateObject(TJBaseEngine* engine) : TJObject(engine)
{
    SetScriptClassName("Date");
    AddTraits(kTraitDate);
}

// ---- Seams ----

TJDateObject* TJDateObject::New(TJBaseEngine* engine, double utc_date_time)
{
    // m_UtcTime keeps the instant in UTC; the local, automation and Unix forms are all converted
    // from it when asked for.
    TJDateObject* date = NewObject<TJDateObject>(engine);
    date->m_UtcTime = utc_date_time;
    return date;
}

TJDateObject* TJDateObject::NewFromLocal(TJBaseEngine* engine, double local_date_time)
{
    // The local time is converted to UTC once, when the object is created.
    return New(engine, UtcDateTimeFromLocal(local_date_time));
}

TJDateObject* TJDateObject::NewFromAutomationDate(TJBaseEngine* engine, double automation_date)
{
    // An automation date is local time, so it takes the local path into UTC.
    return NewFromLocal(engine, DateTimeFromAutomationDate(automation_date));
}

TJDateObject* TJDateObject::NewFromUnixTime(TJBaseEngine* engine, double unix_seconds)
{
    // Unix time counts in UTC, so no local conversion is applied.
    return New(engine, DateTimeFromUnixTime(unix_seconds));
}

double TJDateObject::LocalDateTime() const { return LocalDateTimeFromUtc(m_UtcTime); }

void TJDateObject::SetLocalDateTime(double local_date_time) { m_UtcTime = UtcDateTimeFromLocal(local_date_time); }

// The automation date is derived from the local date-time, matching the local form
// NewFromAutomationDate expects.
double TJDateObject::AutomationDate() const { return AutomationDateFromDateTime(LocalDateTime()); }

void TJDateObject::SetAutomationDate(double automation_date)
{
    SetLocalDateTime(DateTimeFromAutomationDate(automation_date));
}

double TJDateObject::UnixTime() const { return UnixTimeFromDateTime(m_UtcTime); }

void TJDateObject::SetUnixTime(double unix_seconds) { m_UtcTime = DateTimeFromUnixTime(unix_seconds); }

// The value getTime, valueOf and the number conversion all give.
double TJDateObject::Milliseconds() const { return MsValueOfDateTime(m_UtcTime); }

std::string TJDateObject::LocalText() const { return Text(false); }

std::string TJDateObject::UtcText() const { return Text(true); }

double TJDateObject::ParseArgument(TJValueList* args)
{
    // Without an argument the result is now; otherwise the argument's text is parsed with the
    // current local parts as its reference.
    if (!HasArg(args, 0))
        return static_cast<double>(NowMs());
    return static_cast<double>(ParseDateText(ValueToString((*args)[0]), NowLocalParts()));
}

double TJDateObject::UtcFromArguments(TJValueList* args)
{
    int32_t count = ArgCount(args);
    // With fewer than two arguments a single argument is parsed as a text, and none at all gives
    // now.
    if (count < 2)
        return ParseArgument(args);
    // Components beyond the seventh are ignored.
    if (count > kUtcComponents)
        count = kUtcComponents;
    int32_t values[kUtcComponents] = {};
    for (int32_t i = 0; i < count; ++i)
        values[i] = ValueToInt32((*args)[i]);
    // A negative month raises a range error before any other component is looked at.
    if (values[1] < 0)
        throw ERangeError();
    // Only the components given overwrite these fields; the rest keep the current UTC time, so
    // UTC(2020, 0) keeps today's day and hour.
    TDateParts parts = NowUtcParts();
    int32_t* fields[kUtcComponents] = {&parts.Year,   &parts.Month,  &parts.Day,        &parts.Hour,
                                       &parts.Minute, &parts.Second, &parts.Millisecond};
    for (int32_t i = 0; i < count; ++i)
        *fields[i] = values[i];
    int64_t ms;
    // The month counts from 0; one that is past December cannot be encoded.
    if (values[1] >= 12)
        return static_cast<double>(NowMs());
    // The month argument counts from 0 and the parts from 1: argument 0 is January, month 1.
    parts.Month += 1;
    // Parts that do not encode give the current time instead of an error.
    if (!EncodeMs(parts, ms))
        return static_cast<double>(NowMs());
    return static_cast<double>(ms);
}

// ---- Object behaviour ----

void TJDateObject::Construct(TJValueList* args)
{
    int32_t count = ArgCount(args);
    // With no arguments the date is now.
    if (count == 0) {
        m_UtcTime = NowDateTime();
        return;
    }
    // Two or more arguments are components read as UTC, the same way as Date.UTC, not as local
    // time.
    if (count >= 2) {
        m_UtcTime = DateTimeFromMs(UtcFromArguments(args));
        return;
    }
    const TJValue& arg = (*args)[0];
    if (auto* other = dynamic_cast<TJDateObject*>(arg.ObjectValue()))
        m_UtcTime = other->m_UtcTime; // a copy of the same instant, not a round trip through its text
    else if (IsNumeric(arg))
        m_UtcTime = DateTimeFromMs(std::trunc(ValueToNumber(arg)));
    else
        m_UtcTime = DateTimeFromMs(ParseArgument(args));
}

const TJMethodTable* TJDateObject::MethodTable() const
{
    // Built once, on the first call, and chained to TJObject's table, so the Date methods are
    // found first and then those of every object.
    static const TJMethodTable table(kDateMethods, TJObject::MethodTable(), TJMethodTable::kDirectCalls);
    return &table;
}

const TJPropertyTable* TJDateObject::PublishedProperties() const
{
    static const TJPropertyTable table(kDateProperties, TJObject::PublishedProperties());
    return &table;
}

std::string TJDateObject::ToString(const TJValue*) { return LocalText(); }

void TJDateObject::ValueOf(TJValue& value) { value.SetDouble(Milliseconds()); }

double TJDateObject::ToNumber() { return Milliseconds(); }

// ---- Parts ----

bool TJDateObject::Decode(bool utc, TDateParts& parts) const
{
    // Fails when m_UtcTime has no millisecond form; local parts shift the milliseconds by the
    // local offset before decoding.
    int64_t ms;
    if (!MsFromDateTime(m_UtcTime, ms))
        return false;
    return DecodeMs(utc ? ms : LocalFromUtcMs(ms), parts);
}

std::string TJDateObject::Text(bool utc) const
{
    TDateParts parts;
    // An undecodable date reads as "Invalid Date" instead of a formatted text.
    if (!Decode(utc, parts))
        return kInvalidDateText;
    return FormatDatePicture(m_Format, parts);
}

void TJDateObject::GetPart(bool utc, TPart part, TJValue& result) const
{
    TDateParts p;
    // An undecodable date gives NaN for every part.
    if (!Decode(utc, p)) {
        result.SetNaN();
        return;
    }
    switch (part) {
    case TPart::Year:
        result.SetInteger(p.Year);
        break;
    case TPart::ShortYear:
        // Years before 1900 raise EOverflowError; 1950 gives 50 and 2010 gives 2010.
        if (p.Year < kShortYearBase)
            throw EOverflowError();
        result.SetInteger(p.Year < kShortYearEnd ? p.Year - kShortYearBase : p.Year);
        break;
    case TPart::Month:
        // Months are given from 0: January gives 0.
        result.SetInteger(p.Month - 1);
        break;
    case TPart::Day:
        result.SetInteger(p.Day);
        break;
    case TPart::Weekday:
        result.SetInteger(p.DayOfWeek);
        break;
    case TPart::Hour:
        result.SetInteger(p.Hour);
        break;
    case TPart::Minute:
        result.SetInteger(p.Minute);
        break;
    case TPart::Second:
        result.SetInteger(p.Second);
        break;
    case TPart::Millisecond:
        result.SetInteger(p.Millisecond);
        break;
    }
}

void TJDateObject::SetPart(TJValueList* args, bool utc, TPart part, TJValue& result)
{
    // Without an argument nothing changes and the result is left untouched.
    if (!HasArg(args, 0))
        return;
    int32_t value = ValueToInt32((*args)[0]);
    // Values outside 0 to 65535 raise a range error before the date is decoded, so a negative day
    // or hour is refused.
    if (value < 0 || value > kMaxComponent)
        throw ERangeError();
    TDateParts p;
    // An undecodable date is left unchanged, with the result untouched.
    if (!Decode(utc, p))
        return;
    switch (part) {
    case TPart::Year:
        p.Year = value;
        break;
    case TPart::ShortYear:
        // setYear(99) gives 1999, setYear(2005) gives 2005 and setYear(100) gives the year 100.
        p.Year = value < kTwoDigitYearEnd ? kShortYearBase + value : value;
        break;
    case TPart::Month:
        // The argument counts months from 0 and the parts from 1: 11 is December, month 12.
        p.Month = value + 1;
        break;
    case TPart::Day:
        p.Day = value;
        break;
    case TPart::Weekday:
        // The weekday follows from the other parts, so setting it changes nothing.
        return;
    case TPart::Hour:
        p.Hour = value;
        break;
    case TPart::Minute:
        p.Minute = value;
        break;
    case TPart::Second:
        p.Second = value;
        break;
    case TPart::Millisecond:
        p.Millisecond = value;
        break;
    }
    int64_t ms;
    // Parts that do not encode leave the date unchanged and the result untouched.
    if (!EncodeMs(p, ms))
        return;
    // Local parts are encoded as local milliseconds and converted back to UTC before they are
    // stored.
    m_UtcTime = DateTimeFromMs(static_cast<double>(utc ? ms : UtcFromLocalMs(ms)));
    // The result is the new value in milliseconds, as getTime would give it.
    result.SetDouble(Milliseconds());
}

// ---- Script methods ----

void TJDateObject::M_getFullYear(TJValueList*, TJValue& result) { GetPart(false, TPart::Year, result); }
// Each part has a local and a UTC getter that differ only in the flag passed to GetPart.
void TJDateObject::M_getUTCFullYear(TJValueList*, TJValue& result) { GetPart(true, TPart::Year, result); }
void TJDateObject::M_getYear(TJValueList*, TJValue& result) { GetPart(false, TPart::ShortYear, result); }
void TJDateObject::M_getUTCYear(TJValueList*, TJValue& result) { GetPart(true, TPart::ShortYear, result); }
void TJDateObject::M_getMonth(TJValueList*, TJValue& result) { GetPart(false, TPart::Month, result); }
void TJDateObject::M_getUTCMonth(TJValueList*, TJValue& result) { GetPart(true, TPart::Month, result); }
void TJDateObject::M_getDate(TJValueList*, TJValue& result) { GetPart(false, TPart::Day, result); }
void TJDateObject::M_getUTCDate(TJValueList*, TJValue& result) { GetPart(true, TPart::Day, result); }
void TJDateObject::M_getDay(TJValueList*, TJValue& result) { GetPart(false, TPart::Weekday, result); }
void TJDateObject::M_getUTCDay(TJValueList*, TJValue& result) { GetPart(true, TPart::Weekday, result); }
void TJDateObject::M_getHours(TJValueList*, TJValue& result) { GetPart(false, TPart::Hour, result); }
void TJDateObject::M_getUTCHours(TJValueList*, TJValue& result) { GetPart(true, TPart::Hour, result); }
void TJDateObject::M_getMinutes(TJValueList*, TJValue& result) { GetPart(false, TPart::Minute, result); }
void TJDateObject::M_getUTCMinutes(TJValueList*, TJValue& result) { GetPart(true, TPart::Minute, result); }
void TJDateObject::M_getSeconds(TJValueList*, TJValue& result) { GetPart(false, TPart::Second, result); }
void TJDateObject::M_getUTCSeconds(TJValueList*, TJValue& result) { GetPart(true, TPart::Second, result); }
void TJDateObject::M_getMilliseconds(TJValueList*, TJValue& result) { GetPart(false, TPart::Millisecond, result); }
void TJDateObject::M_getUTCMilliseconds(TJValueList*, TJValue& result) { GetPart(true, TPart::Millisecond, result); }

void TJDateObject::M_getTime(TJValueList*, TJValue& result) { result.SetDouble(Milliseconds()); }

void TJDateObject::M_getTimezoneOffset(TJValueList*, TJValue& result)
{
    int64_t ms;
    // An undecodable date gives NaN.
    if (!MsFromDateTime(m_UtcTime, ms)) {
        result.SetNaN();
        return;
    }
    // Minutes to add to local time to reach UTC: -540 nine hours east of UTC, 300 five hours west.
    int64_t offset = -LocalOffsetMs(ms);
    // Milliseconds become minutes, rounded: -32400000 / 60000 gives -540.
    result.SetInteger(static_cast<int32_t>(std::llround(static_cast<double>(offset) / kMsPerMinute)));
}

// The setters mirror the getters: the same part, with the flag choosing local or UTC parts.
void TJDateObject::M_setFullYear(TJValueList* args, TJValue& result) { SetPart(args, false, TPart::Year, result); }
void TJDateObject::M_setUTCFullYear(TJValueList* args, TJValue& result) { SetPart(args, true, TPart::Year, result); }
void TJDateObject::M_setYear(TJValueList* args, TJValue& result) { SetPart(args, false, TPart::ShortYear, result); }
void TJDateObject::M_setUTCYear(TJValueList* args, TJValue& result) { SetPart(args, true, TPart::ShortYear, result); }
void TJDateObject::M_setMonth(TJValueList* args, TJValue& result) { SetPart(args, false, TPart::Month, result); }
void TJDateObject::M_setUTCMonth(TJValueList* args, TJValue& result) { SetPart(args, true, TPart::Month, result); }
void TJDateObject::M_setDate(TJValueList* args, TJValue& result) { SetPart(args, false, TPart::Day, result); }
void TJDateObject::M_setUTCDate(TJValueList* args, TJValue& result) { SetPart(args, true, TPart::Day, result); }
void TJDateObject::M_setHours(TJValueList* args, TJValue& result) { SetPart(args, false, TPart::Hour, result); }
void TJDateObject::M_setUTCHours(TJValueList* args, TJValue& result) { SetPart(args, true, TPart::Hour, result); }
void TJDateObject::M_setMinutes(TJValueList* args, TJValue& result) { SetPart(args, false, TPart::Minute, result); }
void TJDateObject::M_setUTCMinutes(TJValueList* args, TJValue& result) { SetPart(args, true, TPart::Minute, result); }
void TJDateObject::M_setSeconds(TJValueList* args, TJValue& result) { SetPart(args, false, TPart::Second, result); }
void TJDateObject::M_setUTCSeconds(TJValueList* args, TJValue& result) { SetPart(args, true, TPart::Second, result); }
void TJDateObject::M_setMilliseconds(TJValueList* args, TJValue& result)
{
    SetPart(args, false, TPart::Millisecond, result);
}
void TJDateObject::M_setUTCMilliseconds(TJValueList* args, TJValue& result)
{
    SetPart(args, true, TPart::Millisecond, result);
}

void TJDateObject::M_setTime(TJValueList* args, TJValue& result)
{
    // Without an argument nothing changes and the result is left untouched.
    if (!HasArg(args, 0))
        return;
    // The number is taken as milliseconds without truncation, unlike the constructor's number
    // argument.
    m_UtcTime = DateTimeFromMs(ValueToNumber((*args)[0]));
    result.SetDouble(Milliseconds());
}

// toString and toLocaleString both give the local text.
void TJDateObject::M_toString(TJValueList*, TJValue& result) { result.SetString(LocalText()); }

// toGMTString and toUTCString both give the UTC text.
void TJDateObject::M_toGMTString(TJValueList*, TJValue& result) { result.SetString(UtcText()); }

// Gives milliseconds, or now when there is no argument.
void TJDateObject::M_parse(TJValueList* args, TJValue& result) { result.SetDouble(ParseArgument(args)); }

// Gives milliseconds built from UTC components, or the parsed text when there are fewer than two
// arguments.
void TJDateObject::M_UTC(TJValueList* args, TJValue& result) { result.SetDouble(UtcFromArguments(args)); }
