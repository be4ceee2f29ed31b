// fuzz_regexp.cpp - fuzz target: TJRegExp compiling a pattern and running every operation over a subject, with
// the match-state invariants of regexp.h.
//
// Input: one options byte, one split-limit byte, then  pattern NUL replacement NUL subject  (the subject is the
// rest and may hold NUL bytes). Options: bit 0 ignore case, bit 1 global, bit 2 multi-line, bit 3 the replacement
// callback changes the pattern's source while Replace walks the text, bit 4 it runs the same matcher again (Exec
// and Split of the subject) from inside the walk.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "regex/cp932_pattern.h"
#include "text/cp932.h"
#include "regex/regexp.h"

namespace {

// True when `at` is not the second byte of a double-byte character of `text` (a lead byte with a valid second
// byte after it).
bool OnCharacterBoundary(std::string_view text, size_t at)
{
    size_t i = 0;
    while (i < at)
        i += Cp932CharLength(text, i);
    return i == at;
}

// The recorded state describes one match inside the text it was found in. `same_pattern`: the source has not
// changed since that match, so the state has one entry per group of the current pattern.
void CheckMatchState(TJRegExp& re, std::string_view subject, bool same_pattern = true)
{
    FUZZ_CHECK(re.HasMatch());
    int start = re.MatchIndex();
    int end = re.MatchEnd();
    FUZZ_CHECK(start >= 0 && start <= end && static_cast<size_t>(end) <= subject.size());
    FUZZ_CHECK(OnCharacterBoundary(subject, start));
    FUZZ_CHECK(re.LastMatch() == subject.substr(start, end - start));
    FUZZ_CHECK(re.LeftContext() == subject.substr(0, start));
    FUZZ_CHECK(re.RightContext() == subject.substr(end));
    int groups = re.GroupCount();  // compiles a changed source while a Replace may be walking the text
    if (same_pattern)
        FUZZ_CHECK(re.SubMatchCount() == groups + 1);
    for (int k = 0; k < re.SubMatchCount(); ++k) {
        TJMatchSpan span = re.SubMatchSpan(k);
        if (!span.TookPart()) {
            FUZZ_CHECK(re.SubMatch(k).empty());
            continue;
        }
        FUZZ_CHECK(span.Start <= span.End && static_cast<size_t>(span.End) <= subject.size());
        FUZZ_CHECK(re.SubMatch(k) == subject.substr(span.Start, span.End - span.Start));
    }
    FUZZ_CHECK(re.SubMatch(-1).empty() && re.SubMatch(re.SubMatchCount()).empty());
    FUZZ_CHECK(re.SubMatches().size() == static_cast<size_t>(re.SubMatchCount()));
    re.LastParen();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t options = data[0];
    const int limit = static_cast<int8_t>(data[1]);
    std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    size_t cut = rest.find('\0');
    std::string_view pattern = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    cut = rest.find('\0');
    std::string_view replacement = rest.substr(0, cut);
    std::string_view subject = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);

    TJRegExp re(pattern);
    re.SetIgnoreCase(options & 1);
    re.SetGlobal(options & 2);
    re.SetMultiline(options & 4);
    const bool valid = re.IsValid();
    FUZZ_CHECK(valid == (re.GroupCount() >= 0));
    FUZZ_CHECK(valid || !re.ErrorMessage().empty());

    std::vector<std::string> matches;
    if (re.Exec(subject, &matches)) {
        FUZZ_CHECK(valid && !matches.empty());
        FUZZ_CHECK(matches.size() == 1 || re.Global());
        FUZZ_CHECK(re.Input() == subject);
        CheckMatchState(re, subject);
        FUZZ_CHECK(re.LastMatch() == matches.back());
    } else {
        FUZZ_CHECK(matches.empty());
        FUZZ_CHECK(valid || (re.Failed() && !re.ErrorMessage().empty()));
    }

    TJRegExp copy;
    copy.Assign(re);
    FUZZ_CHECK(copy.Source() == re.Source() && copy.Flags() == re.Flags());
    FUZZ_CHECK(copy.SubMatchCount() == re.SubMatchCount() && copy.LastMatch() == re.LastMatch());

    std::string replaced = re.Replace(subject, replacement);
    if (!valid)
        FUZZ_CHECK(replaced.empty());
    else if (!re.Failed() && !re.HasMatch())
        FUZZ_CHECK(replaced == subject);

    int calls = 0;
    std::string by_callback = copy.Replace(subject, [&](const TJRegExp& current) {
        ++calls;
        FUZZ_CHECK(&current == &copy);
        CheckMatchState(copy, subject, !(options & 8));
        if (options & 8)
            copy.SetSource(replacement);
        if (options & 16) {
            std::vector<std::string> inner;
            std::string_view tail = subject.substr(std::min<size_t>(calls % 2, subject.size()));
            if (copy.Exec(tail, &inner))
                CheckMatchState(copy, tail, !(options & 8));
            copy.Split(replacement, inner, calls);
        }
        return std::string(current.SubMatch(calls % 3)) + std::string(current.LeftContext().substr(0, 2));
    });
    FUZZ_CHECK(static_cast<size_t>(calls) <= subject.size() + 1);
    FUZZ_CHECK(copy.GroupCount() >= -1);

    TJRegExp splitter(pattern);
    splitter.ApplyFlags(re.Flags());
    std::vector<std::string> pieces{"stale"};
    bool split = splitter.Split(subject, pieces, limit);
    if (!valid) {
        FUZZ_CHECK(!split && pieces.empty());
    } else {
        FUZZ_CHECK(limit < 0 || pieces.size() <= static_cast<size_t>(limit));
        size_t total = 0;
        for (const std::string& piece : pieces)
            total += piece.size();
        FUZZ_CHECK(total <= subject.size());
    }
    FUZZ_CHECK(!splitter.HasMatch());
    return 0;
}
