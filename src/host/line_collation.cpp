// line_collation.cpp - sort keys of CP932 lines through ICU's Japanese collation of their case-folded text.
#include "host/line_collation.h"

#include <memory>
#include <string>

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include "platform/codepage.h"

namespace {

constexpr size_t kMaxCollatedUnits = 1 << 26;

struct TCollatorClose {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};

// One collator per thread, opened on first use; null when ICU has no collation data, in which case lines compare
// by their case-folded code units.
UCollator* JapaneseCollator()
{
    thread_local std::unique_ptr<UCollator, TCollatorClose> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCollator* opened = ucol_open("ja", &status);
        if (U_FAILURE(status)) {
            if (opened)
                ucol_close(opened);
            return std::unique_ptr<UCollator, TCollatorClose>();
        }
        ucol_setStrength(opened, UCOL_IDENTICAL);
        return std::unique_ptr<UCollator, TCollatorClose>(opened);
    }();
    return collator.get();
}

std::u16string FoldCase(std::u16string_view text)
{
    std::u16string folded(text.size() + 8, u'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), static_cast<int32_t>(folded.size()),
                                       reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
                                       U_FOLD_CASE_DEFAULT, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            folded.assign(static_cast<size_t>(length) + 1, u'\0');
            continue;
        }
        if (U_FAILURE(status))
            break;
        folded.resize(static_cast<size_t>(length));
        return folded;
    }
    return std::u16string(text);
}

// The folded text's code units, high byte first, so that bytewise order is code-unit order.
std::string CodeUnitKey(std::u16string_view text)
{
    std::string key;
    key.reserve(text.size() * 2);
    for (char16_t unit : text) {
        key.push_back(static_cast<char>(unit >> 8));
        key.push_back(static_cast<char>(unit & 0xFF));
    }
    return key;
}

} // namespace

std::string LineSortKey(std::string_view line)
{
    std::u16string folded = FoldCase(Cp932ToUtf16(line));
    UCollator* collator = JapaneseCollator();
    // ICU counts in 32 bits; a line too long for that (hundreds of megabytes) falls back to its code units.
    if (!collator || folded.size() > kMaxCollatedUnits)
        return CodeUnitKey(folded);
    const UChar* source = reinterpret_cast<const UChar*>(folded.data());
    int32_t source_length = static_cast<int32_t>(folded.size());
    std::string key(folded.size() * 4 + 16, '\0');
    int32_t needed = ucol_getSortKey(collator, source, source_length, reinterpret_cast<uint8_t*>(key.data()),
                                     static_cast<int32_t>(key.size()));
    if (needed > static_cast<int32_t>(key.size())) {
        key.assign(static_cast<size_t>(needed), '\0');
        needed = ucol_getSortKey(collator, source, source_length, reinterpret_cast<uint8_t*>(key.data()),
                                 static_cast<int32_t>(key.size()));
    }
    // The key ends with a terminating zero byte, which no other position holds; dropping it keeps the order.
    key.resize(needed > 0 ? static_cast<size_t>(needed) - 1 : 0);
    return key;
}

int CompareLines(std::string_view a, std::string_view b)
{
    return LineSortKey(a).compare(LineSortKey(b));
}
