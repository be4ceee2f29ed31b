// fuzz_dates.cpp - fuzz target: the date readers behind Date.parse, the HTTP date reader and date pictures.
//
// Input: one selector byte, then the text. Selector % 3 == 0 reads the text as Date.parse does (the locale reader,
// then the loose one), 1 as an HTTP or cookie date, 2 takes 8 bytes of the text as a millisecond value (folded into
// the calendar) and the rest as a picture to format that time with, in UTC and in local time.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "text/date_calc.h"
#include "text/date_text.h"
#include "text/http_date.h"

namespace {

// The most bytes one picture byte can write: a "c" (short date, blank, long time) of the widest year.
constexpr size_t kBytesPerSpecifier = 24;

TDateParts FixedNow()
{
    TDateParts now;
    DecodeMs(1765700703250, now); // 2025-12-14 08:25:03.250
    return now;
}

bool SameTime(const TDateParts& a, const TDateParts& b)
{
    return a.Hour == b.Hour && a.Minute == b.Minute && a.Second == b.Second && a.Millisecond == b.Millisecond;
}

void CheckParse(std::string_view text)
{
    const TDateParts now = FixedNow();
    int64_t ms = ParseDateText(text, now);
    TDateParts read;
    FUZZ_CHECK(DecodeMs(ms, read));

    TDateParts parts = now;
    if (ReadLocaleDateTime(text, now.Year, parts))
        FUZZ_CHECK(IsValidDate(parts.Year, parts.Month, parts.Day) &&
                   IsValidTime(parts.Hour, parts.Minute, parts.Second, parts.Millisecond));
    parts = now;
    if (ReadTimeOfDay(text, parts))
        FUZZ_CHECK(IsValidTime(parts.Hour, parts.Minute, parts.Second, parts.Millisecond));
    else
        FUZZ_CHECK(SameTime(parts, now));
}

void CheckHttp(std::string_view text)
{
    const TDateParts today = FixedNow();
    int64_t ms = -1;
    if (!ReadHttpDate(text, today, ms))
        return;
    FUZZ_CHECK(IsCalendarMs(ms));
    TDateParts read;
    FUZZ_CHECK(DecodeMs(ms, read));
    // What was read writes back and reads again as the same second (years below 100 read as two-digit years).
    if (read.Year >= 100) {
        std::string written = FormatHttpDateMs(ms);
        int64_t again = -1;
        FUZZ_CHECK(ReadHttpDate(written, today, again));
        FUZZ_CHECK(again == ms - read.Millisecond);
    }
}

void CheckPicture(std::string_view input)
{
    uint64_t bits = 0;
    std::memcpy(&bits, input.data(), input.size() < sizeof bits ? input.size() : sizeof bits);
    std::string_view picture = input.size() < sizeof bits ? std::string_view() : input.substr(sizeof bits);
    const uint64_t span = static_cast<uint64_t>(kMaxDateMs - kMinDateMs) + 1;
    int64_t ms = kMinDateMs + static_cast<int64_t>(bits % span);

    TDateParts utc;
    FUZZ_CHECK(DecodeMs(ms, utc));
    std::string out = FormatDatePicture(picture, utc);
    FUZZ_CHECK(out.size() <= kBytesPerSpecifier * (picture.size() + 1));

    int64_t local_ms = LocalFromUtcMs(ms);
    FUZZ_CHECK(local_ms - ms < kMsPerDay && ms - local_ms < kMsPerDay);
    TDateParts local;
    if (DecodeMs(local_ms, local))
        FormatDatePicture(picture, local);
    int64_t back = UtcFromLocalMs(ms);
    FUZZ_CHECK(back - ms < kMsPerDay && ms - back < kMsPerDay);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        CheckParse(text);
        break;
    case 1:
        CheckHttp(text);
        break;
    default:
        CheckPicture(text);
        break;
    }
    return 0;
}
