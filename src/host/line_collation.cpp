// line_collation.cpp - sort keys of CP932 lines through ICU's Japanese collation of their case-folded text.
//
// ICU is opened with dlopen the first time a line is collated, not linked: its libraries (and the C++ runtime they
// bring) would otherwise be loaded and relocated at every start of every program, which costs several times an
// empty script's whole run. The headers give the types and the version whose entry points are looked up.
#include "host/line_collation.h"

#include <dlfcn.h>

#include <memory>
#include <string>
#include <type_traits>

#include <unicode/ucol.h>
#include <unicode/ustring.h>
#include <unicode/uversion.h>

#include "platform/codepage.h"

namespace {

constexpr size_t kMaxCollatedUnits = 1 << 26;

// The ICU entry points the collation uses, from the libraries of the version the headers describe; every pointer
// null when they cannot be opened.
struct TIcu {
    decltype(&ucol_open) Open = nullptr;
    decltype(&ucol_close) Close = nullptr;
    decltype(&ucol_setStrength) SetStrength = nullptr;
    decltype(&ucol_getSortKey) GetSortKey = nullptr;
    decltype(&u_strFoldCase) FoldCase = nullptr;

    bool Loaded() const { return Open && Close && SetStrength && GetSortKey && FoldCase; }

    static const TIcu& Get()
    {
        static const TIcu icu = Load();
        return icu;
    }

private:
    static TIcu Load()
    {
        TIcu icu;
        const std::string version = std::to_string(U_ICU_VERSION_MAJOR_NUM);
        // Opened for good: the entry points stay in use until the process ends.
        void* common = dlopen(("libicuuc.so." + version).c_str(), RTLD_LAZY | RTLD_LOCAL);
        void* i18n = dlopen(("libicui18n.so." + version).c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (!common || !i18n)
            return icu;
        auto find = [&](void* library, const char* name, auto& entry) {
            entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(
                dlsym(library, (std::string(name) + "_" + version).c_str()));
        };
        find(i18n, "ucol_open", icu.Open);
        find(i18n, "ucol_close", icu.Close);
        find(i18n, "ucol_setStrength", icu.SetStrength);
        find(i18n, "ucol_getSortKey", icu.GetSortKey);
        find(common, "u_strFoldCase", icu.FoldCase);
        if (!icu.Loaded())
            icu = TIcu();
        return icu;
    }
};

struct TCollatorClose {
    void operator()(UCollator* collator) const { TIcu::Get().Close(collator); }
};

// One collator per thread, opened on first use; null when ICU or its collation data is missing, in which case
// lines compare by their case-folded code units.
UCollator* JapaneseCollator()
{
    thread_local std::unique_ptr<UCollator, TCollatorClose> collator = [] {
        const TIcu& icu = TIcu::Get();
        if (!icu.Loaded())
            return std::unique_ptr<UCollator, TCollatorClose>();
        UErrorCode status = U_ZERO_ERROR;
        UCollator* opened = icu.Open("ja", &status);
        if (U_FAILURE(status)) {
            if (opened)
                icu.Close(opened);
            return std::unique_ptr<UCollator, TCollatorClose>();
        }
        icu.SetStrength(opened, UCOL_IDENTICAL);
        return std::unique_ptr<UCollator, TCollatorClose>(opened);
    }();
    return collator.get();
}

std::u16string FoldCase(std::u16string_view text)
{
    const TIcu& icu = TIcu::Get();
    if (!icu.Loaded()) {
        // Without ICU: ASCII letters alone are folded.
        std::u16string folded(text);
        for (char16_t& unit : folded)
            if (unit >= u'A' && unit <= u'Z')
                unit = static_cast<char16_t>(unit + 32);
        return folded;
    }
    std::u16string folded(text.size() + 8, u'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = icu.FoldCase(reinterpret_cast<UChar*>(folded.data()), static_cast<int32_t>(folded.size()),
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
    int32_t needed = TIcu::Get().GetSortKey(collator, source, source_length, reinterpret_cast<uint8_t*>(key.data()),
                                     static_cast<int32_t>(key.size()));
    if (needed > static_cast<int32_t>(key.size())) {
        key.assign(static_cast<size_t>(needed), '\0');
        needed = TIcu::Get().GetSortKey(collator, source, source_length, reinterpret_cast<uint8_t*>(key.data()),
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
