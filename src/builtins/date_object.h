// date_object.h - TJDateObject, the script class "Date": one point in time.
//
// A Date keeps its time as one UTC date-time number (date_calc.h: days since 1899-12-30, the fraction the time of
// day) and a picture ("format") for its texts. Scripts see the time as milliseconds since 1970-01-01 UTC (getTime,
// valueOf, arithmetic) and as calendar parts, local or UTC. Local parts come from the system's zone at the instant
// held, every time they are asked for, so a Date made in winter shows a summer date with the summer offset.
//
// Any number can be stored (setTime(1e300), setTime(NaN)): such a Date lies outside the calendar (years 1 to
// 9999), its getters give NaN, its setters change nothing and give undefined, and its texts are "Invalid Date".
// Nothing ever computes a calendar part from it.
//
// Setters take one component and never roll over: a day that the month does not have, an hour of 24, a month of
// 12 (0-based) leave the Date unchanged and give undefined, as every impossible date does. Components outside
// 0..65535 are refused with the platform's range error before anything is looked at.
//
// The global instance "Date" of every namespace is an ordinary Date holding the time it was made; Date.parse and
// Date.UTC are methods that never touch their receiver.
//
// Host classes and the automation layer create and read Dates through the seams below: a UTC or local date-time
// number, an automation (variant) date, which like every automation date is local time, or Unix seconds.
#pragma once

#include <cstdint>
#include <string>

#include "core/object.h"
#include "core/value.h"

struct TDateParts;

class TJDateObject : public TJObject
{
public:
    explicit TJDateObject(TJBaseEngine* engine);

    // ---- Seams for host classes and automation ----
    // A new Date registered with the engine's factory (count 0: the caller's holder keeps it).
    static TJDateObject* New(TJBaseEngine* engine, double utc_date_time);
    static TJDateObject* NewFromLocal(TJBaseEngine* engine, double local_date_time);
    static TJDateObject* NewFromAutomationDate(TJBaseEngine* engine, double automation_date);
    static TJDateObject* NewFromUnixTime(TJBaseEngine* engine, double unix_seconds);

    double UtcDateTime() const { return m_UtcTime; }
    void SetUtcDateTime(double utc_date_time) { m_UtcTime = utc_date_time; }
    // Local date-time numbers; a Date outside the calendar gives its number unchanged.
    double LocalDateTime() const;
    void SetLocalDateTime(double local_date_time);
    double AutomationDate() const;
    void SetAutomationDate(double automation_date);
    double UnixTime() const;
    void SetUnixTime(double unix_seconds);
    // The milliseconds since 1970-01-01 UTC (getTime): NaN or an infinity for numbers that are not finite.
    double Milliseconds() const;

    // The "format" property.
    const std::string& GetFormat() const { return m_Format; }
    void SetFormat(const std::string& format) { m_Format = format; }

    // The texts: the local, resp. UTC, date and time in the Date's picture.
    std::string LocalText() const;
    std::string UtcText() const;

    // The milliseconds of Date.UTC's arguments (components, or one text as Date.parse), and of Date.parse.
    static double UtcFromArguments(TJValueList* args);
    static double ParseArgument(TJValueList* args);

    // ---- Object behaviour ----
    void Construct(TJValueList* args) override;
    const TJMethodTable* MethodTable() const override;
    const TJPropertyTable* PublishedProperties() const override;
    std::string ToString(const TJValue* arg) override;
    void ValueOf(TJValue& value) override;
    double ToNumber() override;

    // ---- Script methods ----
    void M_getFullYear(TJValueList* args, TJValue& result);
    void M_getUTCFullYear(TJValueList* args, TJValue& result);
    void M_getYear(TJValueList* args, TJValue& result);
    void M_getUTCYear(TJValueList* args, TJValue& result);
    void M_getMonth(TJValueList* args, TJValue& result);
    void M_getUTCMonth(TJValueList* args, TJValue& result);
    void M_getDate(TJValueList* args, TJValue& result);
    void M_getUTCDate(TJValueList* args, TJValue& result);
    void M_getDay(TJValueList* args, TJValue& result);
    void M_getUTCDay(TJValueList* args, TJValue& result);
    void M_getHours(TJValueList* args, TJValue& result);
    void M_getUTCHours(TJValueList* args, TJValue& result);
    void M_getMinutes(TJValueList* args, TJValue& result);
    void M_getUTCMinutes(TJValueList* args, TJValue& result);
    void M_getSeconds(TJValueList* args, TJValue& result);
    void M_getUTCSeconds(TJValueList* args, TJValue& result);
    void M_getMilliseconds(TJValueList* args, TJValue& result);
    void M_getUTCMilliseconds(TJValueList* args, TJValue& result);
    void M_getTime(TJValueList* args, TJValue& result);
    void M_getTimezoneOffset(TJValueList* args, TJValue& result);
    void M_setFullYear(TJValueList* args, TJValue& result);
    void M_setUTCFullYear(TJValueList* args, TJValue& result);
    void M_setYear(TJValueList* args, TJValue& result);
    void M_setUTCYear(TJValueList* args, TJValue& result);
    void M_setMonth(TJValueList* args, TJValue& result);
    void M_setUTCMonth(TJValueList* args, TJValue& result);
    void M_setDate(TJValueList* args, TJValue& result);
    void M_setUTCDate(TJValueList* args, TJValue& result);
    void M_setHours(TJValueList* args, TJValue& result);
    void M_setUTCHours(TJValueList* args, TJValue& result);
    void M_setMinutes(TJValueList* args, TJValue& result);
    void M_setUTCMinutes(TJValueList* args, TJValue& result);
    void M_setSeconds(TJValueList* args, TJValue& result);
    void M_setUTCSeconds(TJValueList* args, TJValue& result);
    void M_setMilliseconds(TJValueList* args, TJValue& result);
    void M_setUTCMilliseconds(TJValueList* args, TJValue& result);
    void M_setTime(TJValueList* args, TJValue& result);
    void M_toString(TJValueList* args, TJValue& result);
    void M_toGMTString(TJValueList* args, TJValue& result);
    void M_parse(TJValueList* args, TJValue& result);
    void M_UTC(TJValueList* args, TJValue& result);

    // Which component a getter or setter deals with.
    enum class TPart : uint8_t { Year, ShortYear, Month, Day, Weekday, Hour, Minute, Second, Millisecond };

private:
    // The calendar parts of the held time, local or UTC; false outside the calendar.
    bool Decode(bool utc, TDateParts& parts) const;
    void GetPart(bool utc, TPart part, TJValue& result) const;
    void SetPart(TJValueList* args, bool utc, TPart part, TJValue& result);
    std::string Text(bool utc) const;

    std::string m_Format;
    double m_UtcTime = 0;
};
