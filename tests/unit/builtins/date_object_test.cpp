// date_object_test.cpp - Date's platform errors and the seams host classes and automation use.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "builtins/date_object.h"
#include "core/errors.h"
#include "core/function.h"
#include "core/value_list.h"
#include "fakes/test_engine.h"
#include "fakes/zone_setting.h"
#include "text/date_calc.h"

namespace {

class DateTest : public ::testing::Test
{
protected:
    // Builds a Date through the engine's factory by class name, as a script's new Date(...) would.
    // The arguments are copied into a value list, and each object made is added to held. The cast
    // relies on the factory giving a TJDateObject for "Date".
    TJDateObject* Make(std::vector<TJValue> args = {})
    {
        TJValueList list;
        for (const TJValue& a : args)
            list.Add(a);
        auto* o = static_cast<TJDateObject*>(engine.MakeObject("Date", &list));
        held.AddObject(o);
        return o;
    }
    // Looks the method up as a member of the object and invokes its native function directly, with
    // no script in between, then returns the result. The member must exist and be a function.
    TJValue Call(TJObject* object, std::string_view name, std::vector<TJValue> args = {})
    {
        TJValue f;
        object->GetMember(name, false, f, nullptr);
        TJValueList list;
        for (const TJValue& a : args)
            list.Add(a);
        TJValue result;
        f.Func()->InvokeNative(&list, result);
        return result;
    }

    // Fixes the time zone at Tokyo, nine hours ahead of UTC, which the local texts and the 9 *
    // 3600000 offset below depend on. As the first member it is constructed before engine and
    // held, and destroyed after them.
    TZoneSetting zone{"Asia/Tokyo"};
    TTestEngine engine{{"Object", ClassOf<TJObject>()}, {"Date", ClassOf<TJDateObject>()}};
    // Collects every object the tests create.
    TJValueList held;
};

TJValue I(int32_t i) { return TJValue::Integer(i); }
TJValue D(double d) { return TJValue::Double(d); }

TEST_F(DateTest, SetterComponentsOutsideTheirRangeAreRangeErrors)
{
    TJDateObject* d = Make({D(1591006830000)});
    const char* setters[] = {"setFullYear", "setUTCFullYear", "setYear", "setMonth", "setDate",
                             "setHours", "setUTCMinutes", "setSeconds", "setMilliseconds"};
    // Values on both sides of the range each setter accepts, plus the 32-bit minimum and a double
    // far past 32 bits; every setter must refuse each one.
    const TJValue bad[] = {I(-1), I(65536), I(INT32_MIN), D(1e10)};
    for (const char* setter : setters)
        for (const TJValue& value : bad)
            EXPECT_THROW(Call(d, setter, {value}), ERangeError) << setter << " " << ValueToString(value);
    // None of the refused calls may have moved the time.
    EXPECT_EQ(d->Milliseconds(), 1591006830000);
    // The largest component is taken, and is simply not a date.
    EXPECT_TRUE(Call(d, "setMonth", {I(65535)}).IsUndefined());
    EXPECT_TRUE(Call(d, "setDate", {I(65535)}).IsUndefined());
    // The accepted 65535 calls leave the time as it was too.
    EXPECT_EQ(d->Milliseconds(), 1591006830000);
}

TEST_F(DateTest, NegativeMonthsAndHugeComponentsForUtc)
{
    TJDateObject* d = Make({D(0)});
    // A negative month is refused both by UTC and by the constructor, and so is a month too large
    // for 32 bits.
    EXPECT_THROW(Call(d, "UTC", {I(2020), I(-1), I(1)}), ERangeError);
    EXPECT_THROW(Make({I(2020), I(-1)}), ERangeError);
    EXPECT_THROW(Call(d, "UTC", {I(2020), D(1e12)}), ERangeError);
    // Components that fit 32 bits but no calendar give the current time.
    double now = static_cast<double>(NowMs());
    const std::vector<TJValue> cases[] = {
        {I(INT32_MAX), I(INT32_MAX), I(INT32_MAX), I(INT32_MAX), I(INT32_MAX), I(INT32_MAX), I(INT32_MAX)},
        {I(INT32_MIN), I(0), I(INT32_MIN), I(INT32_MIN)},
        {I(2020), I(5), I(1), I(0), I(0), I(0), I(0), I(99), I(99)},
    };
    for (const auto& args : cases) {
        TJValue ms = Call(d, "UTC", args);
        // Worked example: 2020, month 5, day 1 is 1 June 2020 00:00 UTC, since months count from
        // zero. That is 18414 days after 1970, and 18414 * 86400000 = 1590969600000; the two
        // trailing 99s leave it unchanged.
        if (args.size() > 7) {
            EXPECT_EQ(ms.NumberValue(), 1590969600000); // arguments past the seventh are ignored
        } else {
            // The one-minute window allows for time passing between NowMs and the call.
            EXPECT_NEAR(ms.NumberValue(), now, 60000);
        }
    }
    // UTC only calculates; the object it is called on keeps its own time.
    EXPECT_EQ(d->Milliseconds(), 0);
}

TEST_F(DateTest, GetYearRefusesYearsBefore1900)
{
    TJDateObject* d = Make({I(1900), I(0), I(1), I(0), I(0), I(0), I(0)});
    EXPECT_EQ(ValueToInt32(Call(d, "getUTCYear")), 0);
    EXPECT_EQ(ValueToInt32(Call(d, "getYear")), 0);
    // 1899 lies one year before the range getYear and getUTCYear report, while getFullYear still
    // gives it.
    Call(d, "setUTCFullYear", {I(1899)});
    EXPECT_THROW(Call(d, "getUTCYear"), EOverflowError);
    EXPECT_THROW(Call(d, "getYear"), EOverflowError);
    EXPECT_EQ(ValueToInt32(Call(d, "getFullYear")), 1899);
}

TEST_F(DateTest, SeamsConvertBetweenTheFormsOfATime)
{
    // 2021-06-09 19:18:14 in Tokyo is 10:18:14 UTC.
    const double utc_ms = 1623233894000;
    // DateTimeFromMs turns milliseconds into the date-time form that LocalDateTime and
    // AutomationDate return; adding nine hours gives the Tokyo wall-clock value.
    const double local = DateTimeFromMs(utc_ms + 9 * 3600000.0);
    TJDateObject* d = TJDateObject::NewFromLocal(&engine, local);
    held.AddObject(d);
    EXPECT_EQ(d->Milliseconds(), utc_ms);
    EXPECT_DOUBLE_EQ(d->LocalDateTime(), local);
    // UnixTime is in seconds: 1623233894000 / 1000 = 1623233894.
    EXPECT_DOUBLE_EQ(d->UnixTime(), utc_ms / 1000);
    EXPECT_DOUBLE_EQ(d->AutomationDate(), local);

    TJDateObject* a = TJDateObject::NewFromAutomationDate(&engine, d->AutomationDate());
    held.AddObject(a);
    EXPECT_EQ(a->Milliseconds(), utc_ms);
    TJDateObject* u = TJDateObject::NewFromUnixTime(&engine, 0);
    held.AddObject(u);
    EXPECT_EQ(u->Milliseconds(), 0);
    // Epoch zero shows nine hours later in Tokyo's local text.
    EXPECT_EQ(u->LocalText(), "1970/01/01 9:00:00");
    EXPECT_EQ(u->UtcText(), "1970/01/01 0:00:00");

    // Automation dates before 1899-12-30 keep their own layout: -1.25 is 29 December 1899 06:00 local.
    u->SetAutomationDate(-1.25);
    EXPECT_DOUBLE_EQ(u->AutomationDate(), -1.25);
    EXPECT_EQ(u->LocalText(), "1899/12/29 6:00:00");
    u->SetUnixTime(86400);
    EXPECT_EQ(u->UtcText(), "1970/01/02 0:00:00");
    u->SetFormat("yyyy");
    EXPECT_EQ(ValueToString(TJValue::Object(u)), "1970");
    // With a format set, string conversion follows the format, but number conversion stays in
    // milliseconds: 86400 seconds is 86400000.
    EXPECT_EQ(ValueToNumber(TJValue::Object(u)), 86400000);
}

TEST_F(DateTest, ANotANumberTimeIsAnInvalidDate)
{
    // Scripts cannot store NaN (its number is 0), but automation and host classes can hand one over.
    TJDateObject* d = TJDateObject::New(&engine, std::nan(""));
    held.AddObject(d);
    EXPECT_TRUE(Call(d, "getTime").IsNaN());
    EXPECT_TRUE(Call(d, "valueOf").IsNaN());
    const char* getters[] = {"getFullYear", "getUTCYear", "getMonth", "getDate", "getUTCDay",
                             "getHours", "getUTCMilliseconds", "getTimezoneOffset"};
    for (const char* getter : getters)
        EXPECT_TRUE(Call(d, getter).IsNaN()) << getter;
    // Setting a component of an invalid date gives undefined. setTime, by contrast, gives the date
    // a time again and returns it.
    EXPECT_TRUE(Call(d, "setMonth", {I(1)}).IsUndefined());
    EXPECT_TRUE(std::isnan(d->UtcDateTime()));
    EXPECT_EQ(ValueToString(Call(d, "toString")), "Invalid Date");
    EXPECT_EQ(ValueToString(Call(d, "toUTCString")), "Invalid Date");
    EXPECT_TRUE(std::isnan(d->AutomationDate()));
    EXPECT_EQ(ValueToNumber(Call(d, "setTime", {I(5)})), 5);
}

TEST_F(DateTest, TheFormatPropertyIsPublished)
{
    TJDateObject* d = Make({D(0)});
    // The property name is matched without regard to case: written as FORMAT, it reads back as
    // format and through GetFormat.
    d->SetMember("FORMAT", TJValue::String("yyyy"), nullptr, false);
    EXPECT_EQ(d->GetFormat(), "yyyy");
    TJValue v;
    d->GetMember("format", false, v, nullptr);
    EXPECT_EQ(ValueToString(v), "yyyy");
    // Epoch 0 in Tokyo still falls in 1970, so the year-only format gives "1970".
    EXPECT_EQ(ValueToString(Call(d, "toString")), "1970");
}

} // namespace
