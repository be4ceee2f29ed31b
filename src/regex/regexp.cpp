// regexp.cpp - TJRegExp over PCRE2 (8-bit, byte mode): compiling, global matching, templates, split, CP932 care.
#include "regex/regexp.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstring>
#include <locale.h>
#include <mutex>

#include "regex/cp932_pattern.h"
#include "text/cp932.h"

namespace {

// Limits of one pcre2_match call: catastrophic backtracking ends as an error after a fraction of a second.
constexpr uint32_t kMatchLimit = 10'000'000;
constexpr uint32_t kDepthLimit = 10'000'000;
constexpr uint32_t kHeapLimitKiB = 256 * 1024;
// Positions are int32; longer texts are refused as an engine error.
constexpr size_t kMaxTextLength = INT_MAX - 1;
// Group numbers in a template are read up to this value; anything larger names no group either.
constexpr int kTemplateNumberCap = 1000;
// Scratch match data is made with room for at least this many pairs, so most pattern changes reuse it.
constexpr uint32_t kMinScratchPairs = 16;

// Layout of the character tables that pcre2_maketables builds: case maps, class bitmaps, character types.
constexpr size_t kTableLowerCase = 0;
constexpr size_t kTableFlipCase = 256;
constexpr size_t kTableClassBits = 512;
constexpr size_t kClassBitsLength = 320;      // ten 32-byte bitmaps, space first
constexpr size_t kTableCharTypes = kTableClassBits + kClassBitsLength;
constexpr size_t kTablesLength = kTableCharTypes + 256;
constexpr uint8_t kCharTypeSpace = 0x01;
constexpr unsigned char kVerticalTab = 0x0B;

// True when `pos` starts a character. `known` is a character boundary at or before the positions asked about so far;
// asking in increasing order makes a whole walk over the text linear.
bool AtCharBoundary(std::string_view text, size_t pos, size_t& known)
{
    if (pos < known)
        known = 0;
    while (known < pos)
        known += Cp932CharLength(text, known);
    return known == pos;
}

// The process-wide PCRE2 setup: character tables, compile context and match context. Read-only once built.
class TPcreSetup
{
public:
    TPcreSetup()
    {
        m_Compile = pcre2_compile_context_create(nullptr);
        if (BuildTables())
            pcre2_set_character_tables(m_Compile, m_Tables);
        pcre2_set_newline(m_Compile, PCRE2_NEWLINE_ANYCRLF);
        pcre2_set_bsr(m_Compile, PCRE2_BSR_ANYCRLF);
        pcre2_set_compile_extra_options(m_Compile, PCRE2_EXTRA_BAD_ESCAPE_IS_LITERAL);

        m_Match = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(m_Match, kMatchLimit);
        pcre2_set_depth_limit(m_Match, kDepthLimit);
        pcre2_set_heap_limit(m_Match, kHeapLimitKiB);
    }
    ~TPcreSetup()
    {
        pcre2_match_context_free(m_Match);
        pcre2_compile_context_free(m_Compile);
    }
    TPcreSetup(const TPcreSetup&) = delete;
    TPcreSetup& operator=(const TPcreSetup&) = delete;

    pcre2_compile_context* Compile() const { return m_Compile; }
    pcre2_match_context* Match() const { return m_Match; }

private:
    // Builds the character tables for the "C" locale, whatever locale the host set, then makes them byte-exact: no
    // class and no case for bytes 0x80 and above (CP932 lead bytes are not letters), and no vertical tab in "\s".
    // False when that cannot be done (no memory, or a table layout other than the one patched here).
    bool BuildTables()
    {
        locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        locale_t previous = c_locale ? uselocale(c_locale) : static_cast<locale_t>(nullptr);
        const uint8_t* built = pcre2_maketables(nullptr);
        if (c_locale) {
            uselocale(previous);
            freelocale(c_locale);
        }
        if (!built)
            return false;
        std::memcpy(m_Tables, built, kTablesLength);
        pcre2_maketables_free(nullptr, built);
        bool layout_known = m_Tables[kTableLowerCase + 'A'] == 'a' && m_Tables[kTableFlipCase + 'a'] == 'A' &&
                            (m_Tables[kTableCharTypes + ' '] & kCharTypeSpace) &&
                            !(m_Tables[kTableCharTypes + 'a'] & kCharTypeSpace) &&
                            (m_Tables[kTableClassBits + ' ' / 8] & (1u << (' ' % 8))) &&
                            !(m_Tables[kTableClassBits + 'a' / 8] & (1u << ('a' % 8)));
        if (!layout_known)
            return false;
        for (int c = 0x80; c < 0x100; c++) {
            m_Tables[kTableLowerCase + c] = static_cast<uint8_t>(c);
            m_Tables[kTableFlipCase + c] = static_cast<uint8_t>(c);
            m_Tables[kTableCharTypes + c] = 0;
        }
        for (size_t map = 0; map < kClassBitsLength; map += 32)
            std::memset(m_Tables + kTableClassBits + map + 16, 0, 16);
        m_Tables[kTableClassBits + kVerticalTab / 8] &= static_cast<uint8_t>(~(1u << (kVerticalTab % 8)));
        m_Tables[kTableCharTypes + kVerticalTab] &= static_cast<uint8_t>(~kCharTypeSpace);
        return true;
    }

    uint8_t m_Tables[kTablesLength] = {};
    pcre2_compile_context* m_Compile = nullptr;
    pcre2_match_context* m_Match = nullptr;
};

const TPcreSetup& Pcre()
{
    static const TPcreSetup setup;
    return setup;
}

std::string PcreMessage(int code)
{
    char buffer[256];
    int n = pcre2_get_error_message(code, reinterpret_cast<PCRE2_UCHAR*>(buffer), sizeof buffer);
    if (n < 0)
        return "regular expression error " + std::to_string(code);
    return std::string(buffer, static_cast<size_t>(n));
}

bool IsAsciiDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

void AppendGroup(std::string& out, int k, std::string_view subject, const std::vector<TJMatchSpan>& groups)
{
    if (k > kRegExpTemplateGroups || k >= static_cast<int>(groups.size()) || !groups[k].TookPart())
        return;
    out.append(subject.substr(groups[k].Start, groups[k].End - groups[k].Start));
}

// Appends `replacement` with its "$n" and "${n}" references filled in from the groups of a match in `subject`.
void AppendTemplate(std::string& out, std::string_view replacement, std::string_view subject,
                    const std::vector<TJMatchSpan>& groups)
{
    const size_t n = replacement.size();
    size_t i = 0;
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(replacement[i]);
        if (c == '\\') {
            // The next character, whole, is taken literally; a lone "\" at the end stays.
            if (i + 1 >= n) {
                out += '\\';
                i++;
            } else {
                size_t len = Cp932CharLength(replacement, i + 1);
                out.append(replacement.substr(i + 1, len));
                i += 1 + len;
            }
        } else if (c == '$' && i + 1 < n && IsAsciiDigit(static_cast<unsigned char>(replacement[i + 1]))) {
            AppendGroup(out, replacement[i + 1] - '0', subject, groups);
            i += 2;
        } else if (c == '$' && i + 1 < n && replacement[i + 1] == '{') {
            size_t j = i + 2;
            int k = 0;
            while (j < n && IsAsciiDigit(static_cast<unsigned char>(replacement[j]))) {
                k = std::min(k * 10 + (replacement[j] - '0'), kTemplateNumberCap);
                j++;
            }
            if (j > i + 2 && j < n && replacement[j] == '}') {
                AppendGroup(out, k, subject, groups);
                i = j + 1;
            } else {
                out += '$';
                i++;
            }
        } else {
            size_t len = Cp932CharLength(replacement, i);
            out.append(replacement.substr(i, len));
            i += len;
        }
    }
}

} // namespace

// A compiled pattern: immutable once built, shared by the matchers that use it.
struct TJCompiledPattern {
    pcre2_code* Code = nullptr;
    int Groups = 0;

    TJCompiledPattern() = default;
    TJCompiledPattern(const TJCompiledPattern&) = delete;
    TJCompiledPattern& operator=(const TJCompiledPattern&) = delete;
    ~TJCompiledPattern() { pcre2_code_free(Code); }
};

// Match data for pcre2_match, kept between calls; it also keeps PCRE2's backtracking memory for reuse.
struct TJMatchScratch {
    pcre2_match_data* Data = nullptr;
    uint32_t Pairs = 0;
    int Groups = 0;        // groups of the pattern of the last search
    int Result = 0;        // pcre2_match's answer for the last search

    explicit TJMatchScratch(uint32_t pairs) : Data(pcre2_match_data_create(pairs, nullptr)), Pairs(pairs) {}
    TJMatchScratch(const TJMatchScratch&) = delete;
    TJMatchScratch& operator=(const TJMatchScratch&) = delete;
    ~TJMatchScratch() { pcre2_match_data_free(Data); }

    size_t Start() const { return pcre2_get_ovector_pointer(Data)[0]; }
    // The end of the whole match; never before its start (a "\K" can report that).
    size_t End() const { return std::max(pcre2_get_ovector_pointer(Data)[1], Start()); }
};

namespace {

// Recently compiled patterns, shared by all matchers: scripts build a fresh RegExp for every String "split" or
// "replace" call, and compiling the same few patterns over and over would dominate such loops. Compiled code is
// read-only, so sharing it is safe; the lock only guards the list.
class TPatternCache
{
public:
    TPatternCache() { m_Entries.reserve(kPatternCacheSize); }

    std::shared_ptr<const TJCompiledPattern> Find(std::string_view source, uint32_t options)
    {
        std::lock_guard lock(m_Lock);
        for (size_t i = 0; i < m_Entries.size(); i++) {
            if (m_Entries[i].Options == options && m_Entries[i].Source == source) {
                std::rotate(m_Entries.begin(), m_Entries.begin() + static_cast<std::ptrdiff_t>(i),
                            m_Entries.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                return m_Entries.front().Pattern;
            }
        }
        return nullptr;
    }

    void Add(std::string_view source, uint32_t options, std::shared_ptr<const TJCompiledPattern> pattern)
    {
        if (source.size() > kMaxCachedPattern)
            return;
        std::lock_guard lock(m_Lock);
        if (m_Entries.size() >= kPatternCacheSize)
            m_Entries.pop_back();
        m_Entries.insert(m_Entries.begin(), TEntry{std::string(source), options, std::move(pattern)});
    }

private:
    static constexpr size_t kPatternCacheSize = 32;
    static constexpr size_t kMaxCachedPattern = 1024;

    struct TEntry {
        std::string Source;
        uint32_t Options;
        std::shared_ptr<const TJCompiledPattern> Pattern;
    };
    std::mutex m_Lock;
    std::vector<TEntry> m_Entries;   // most recently used first
};

TPatternCache& PatternCache()
{
    static TPatternCache cache;
    return cache;
}

// Compiles `source` with PCRE2 `options` and enters it in the cache; null with `error` set for a malformed pattern.
std::shared_ptr<const TJCompiledPattern> CompilePattern(std::string_view source, uint32_t options, std::string& error)
{
    std::string pattern = TranslateCp932Pattern(source);
    int code_number = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options,
                                     &code_number, &offset, Pcre().Compile());
    if (!code) {
        error = PcreMessage(code_number);
        if (pattern.size() == source.size())
            error += " at offset " + std::to_string(offset);
        return nullptr;
    }
    auto compiled = std::make_shared<TJCompiledPattern>();
    compiled->Code = code;
    uint32_t groups = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groups);
    compiled->Groups = static_cast<int>(groups);
    PatternCache().Add(source, options, compiled);
    return compiled;
}

} // namespace

TJRegExp::TJRegExp() = default;

TJRegExp::TJRegExp(std::string_view source, std::string_view flags) : m_Source(source)
{
    ApplyFlags(flags);
}

TJRegExp::TJRegExp(const TJRegExp& other)
{
    Assign(other);
}

TJRegExp& TJRegExp::operator=(const TJRegExp& other)
{
    Assign(other);
    return *this;
}

TJRegExp::TJRegExp(TJRegExp&& other) noexcept
{
    *this = std::move(other);
}

TJRegExp& TJRegExp::operator=(TJRegExp&& other) noexcept
{
    if (&other == this)
        return *this;
    m_Source = std::move(other.m_Source);
    m_Global = other.m_Global;
    m_IgnoreCase = other.m_IgnoreCase;
    m_Multiline = other.m_Multiline;
    m_Pattern = std::move(other.m_Pattern);
    m_Compiled = other.m_Compiled;
    m_CompileError = std::move(other.m_CompileError);
    m_Scratch = std::move(other.m_Scratch);
    m_Input = std::move(other.m_Input);
    m_Subject = std::move(other.m_Subject);
    ++m_SubjectStamp;
    m_Groups = std::move(other.m_Groups);
    m_Error = std::move(other.m_Error);
    // What is left behind is an empty matcher that compiles its (empty) pattern again when used.
    other.m_Source.clear();
    other.PatternChanged();
    other.ClearMatch();
    return *this;
}
TJRegExp::~TJRegExp() = default;

void TJRegExp::PatternChanged()
{
    m_Compiled = false;
    m_Pattern.reset();
    m_CompileError.clear();
}

void TJRegExp::SetSource(std::string_view source)
{
    m_Source.assign(source.data(), source.size());
    PatternChanged();
}

void TJRegExp::SetIgnoreCase(bool on)
{
    if (on != m_IgnoreCase) {
        m_IgnoreCase = on;
        PatternChanged();
    }
}

void TJRegExp::SetMultiline(bool on)
{
    if (on != m_Multiline) {
        m_Multiline = on;
        PatternChanged();
    }
}

void TJRegExp::ApplyFlags(std::string_view letters)
{
    for (char c : letters) {
        if (c == 'g')
            SetGlobal(true);
        else if (c == 'i')
            SetIgnoreCase(true);
        else if (c == 'm')
            SetMultiline(true);
    }
}

std::string TJRegExp::Flags() const
{
    std::string letters;
    if (m_Global)
        letters += 'g';
    if (m_IgnoreCase)
        letters += 'i';
    if (m_Multiline)
        letters += 'm';
    return letters;
}

const TJCompiledPattern* TJRegExp::Prepare()
{
    if (!m_Compiled) {
        m_Compiled = true;
        uint32_t options = PCRE2_DOTALL | PCRE2_NEVER_UTF | PCRE2_NEVER_UCP;
        if (m_IgnoreCase)
            options |= PCRE2_CASELESS;
        options |= m_Multiline ? PCRE2_MULTILINE : PCRE2_DOLLAR_ENDONLY;
        m_Pattern = PatternCache().Find(m_Source, options);
        if (!m_Pattern)
            m_Pattern = CompilePattern(m_Source, options, m_CompileError);
    }
    if (!m_Pattern)
        return nullptr;
    uint32_t pairs = static_cast<uint32_t>(m_Pattern->Groups) + 1;
    if (!m_Scratch || m_Scratch->Pairs < pairs)
        m_Scratch = std::make_unique<TJMatchScratch>(std::max(pairs, kMinScratchPairs));
    return m_Pattern.get();
}

bool TJRegExp::IsValid()
{
    if (Prepare())
        return true;
    m_Error = m_CompileError;
    return false;
}

int TJRegExp::GroupCount()
{
    const TJCompiledPattern* pattern = Prepare();
    return pattern ? pattern->Groups : -1;
}

void TJRegExp::SetMatchError(int code)
{
    m_Error = PcreMessage(code);
}

int TJRegExp::FindNext(const TJCompiledPattern& pattern, TJMatchScratch& scratch, std::string_view subject,
                       size_t from, size_t& boundary)
{
    scratch.Groups = pattern.Groups;
    while (from <= subject.size()) {
        int rc = pcre2_match(pattern.Code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), from, 0,
                             scratch.Data, Pcre().Match());
        if (rc == PCRE2_ERROR_NOMATCH)
            return 0;
        if (rc < 0) {
            SetMatchError(rc);
            return -1;
        }
        scratch.Result = rc;
        size_t start = scratch.Start();
        if (AtCharBoundary(subject, start, boundary))
            return 1;
        // The candidate starts on the second byte of a double-byte character; the next character follows it.
        from = start + 1;
    }
    return 0;
}

void TJRegExp::RecordMatch(const TJMatchScratch& scratch, std::string_view subject, uint64_t& stamp)
{
    if (stamp == 0 || stamp != m_SubjectStamp) {
        m_Subject.assign(subject.data(), subject.size());
        stamp = ++m_SubjectStamp;
    }
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(scratch.Data);
    m_Groups.resize(static_cast<size_t>(scratch.Groups) + 1);
    for (int k = 0; k <= scratch.Groups; k++) {
        PCRE2_SIZE start = ovector[2 * k];
        PCRE2_SIZE end = ovector[2 * k + 1];
        if (start == PCRE2_UNSET || end == PCRE2_UNSET)
            m_Groups[k] = TJMatchSpan{};
        else
            m_Groups[k] = TJMatchSpan{static_cast<int>(start), static_cast<int>(std::max(start, end))};
    }
    m_Groups[0].End = static_cast<int>(scratch.End());
}

void TJRegExp::ClearMatch()
{
    m_Groups.clear();
}

bool TJRegExp::Exec(std::string_view text, std::vector<std::string>* matches)
{
    m_Error.clear();
    ClearMatch();
    if (matches)
        matches->clear();
    m_Input.assign(text.data(), text.size());
    const TJCompiledPattern* pattern = Prepare();
    if (!pattern) {
        m_Error = m_CompileError;
        return false;
    }
    if (m_Input.size() > kMaxTextLength) {
        m_Error = "text too long";
        return false;
    }
    const std::string_view subject = m_Input;
    size_t boundary = 0;
    uint64_t stamp = 0;
    size_t from = 0;
    bool found = false;
    for (;;) {
        int rc = FindNext(*pattern, *m_Scratch, subject, from, boundary);
        if (rc < 0) {
            ClearMatch();
            if (matches)
                matches->clear();
            return false;
        }
        if (rc == 0)
            break;
        found = true;
        RecordMatch(*m_Scratch, subject, stamp);
        if (matches)
            matches->emplace_back(LastMatch());
        if (!m_Global)
            break;
        size_t start = m_Groups[0].Start;
        size_t end = m_Groups[0].End;
        from = end > start ? end : end + Cp932CharLength(subject, end);
        if (from > subject.size())
            break;
    }
    return found;
}

std::string TJRegExp::Replace(std::string_view text, std::string_view replacement)
{
    m_Error.clear();
    ClearMatch();
    m_Input.assign(text.data(), text.size());
    const TJCompiledPattern* pattern = Prepare();
    if (!pattern) {
        m_Error = m_CompileError;
        return std::string();
    }
    if (m_Input.size() > kMaxTextLength) {
        m_Error = "text too long";
        return std::string();
    }
    const std::string_view subject = m_Input;
    std::string result;
    size_t boundary = 0;
    uint64_t stamp = 0;
    size_t copied = 0;
    size_t from = 0;
    for (;;) {
        if (FindNext(*pattern, *m_Scratch, subject, from, boundary) <= 0)
            break;
        RecordMatch(*m_Scratch, subject, stamp);
        size_t start = m_Groups[0].Start;
        size_t end = m_Groups[0].End;
        result.append(subject.substr(copied, start - copied));
        AppendTemplate(result, replacement, subject, m_Groups);
        copied = end;
        if (!m_Global)
            break;
        from = end > start ? end : end + Cp932CharLength(subject, end);
        if (from > subject.size())
            break;
    }
    result.append(subject.substr(copied));
    return result;
}

std::string TJRegExp::Replace(std::string_view text, const TJReplaceCallback& callback)
{
    m_Error.clear();
    ClearMatch();
    m_Input.assign(text.data(), text.size());
    if (!Prepare()) {
        m_Error = m_CompileError;
        return std::string();
    }
    if (m_Input.size() > kMaxTextLength) {
        m_Error = "text too long";
        return std::string();
    }
    // The callback may run this very matcher again or give it a new pattern: the loop keeps its own text, pattern
    // and match data, and records each match afresh.
    const std::string subject = m_Input;
    const std::shared_ptr<const TJCompiledPattern> pattern = m_Pattern;
    TJMatchScratch scratch(static_cast<uint32_t>(pattern->Groups) + 1);
    std::string result;
    size_t boundary = 0;
    uint64_t stamp = 0;
    size_t copied = 0;
    size_t from = 0;
    const bool global = m_Global;
    for (;;) {
        if (FindNext(*pattern, scratch, subject, from, boundary) <= 0)
            break;
        RecordMatch(scratch, subject, stamp);
        size_t start = scratch.Start();
        size_t end = scratch.End();
        result.append(std::string_view(subject).substr(copied, start - copied));
        result += callback(*this);
        copied = end;
        if (!global)
            break;
        from = end > start ? end : end + Cp932CharLength(subject, end);
        if (from > subject.size())
            break;
    }
    result.append(std::string_view(subject).substr(copied));
    return result;
}

bool TJRegExp::Split(std::string_view text, std::vector<std::string>& pieces, int limit)
{
    m_Error.clear();
    pieces.clear();
    m_Input.assign(text.data(), text.size());
    if (limit < 0)
        limit = kRegExpSplitNoLimit;
    const TJCompiledPattern* pattern = Prepare();
    if (!pattern) {
        m_Error = m_CompileError;
        return false;
    }
    if (m_Input.size() > kMaxTextLength) {
        m_Error = "text too long";
        return false;
    }
    const std::string_view subject = m_Input;
    const size_t pieces_wanted = static_cast<size_t>(limit);
    size_t boundary = 0;
    size_t piece_start = 0;
    size_t from = 0;
    bool ok = true;
    while (pieces.size() < pieces_wanted) {
        int rc = FindNext(*pattern, *m_Scratch, subject, from, boundary);
        if (rc < 0)
            ok = false;
        if (rc <= 0)
            break;
        size_t start = m_Scratch->Start();
        size_t end = m_Scratch->End();
        if (start == end && (start == piece_start || start == subject.size())) {
            // An empty match right at a split point or at the end of the text separates nothing.
            from = start + Cp932CharLength(subject, start);
            if (from > subject.size())
                break;
            continue;
        }
        pieces.emplace_back(subject.substr(piece_start, start - piece_start));
        piece_start = end;
        from = end > start ? end : end + Cp932CharLength(subject, end);
        if (from > subject.size())
            break;
    }
    if (pieces.size() < pieces_wanted)
        pieces.emplace_back(subject.substr(piece_start));
    return ok;
}

void TJRegExp::Assign(const TJRegExp& other)
{
    if (&other == this)
        return;
    m_Source = other.m_Source;
    m_Global = other.m_Global;
    m_IgnoreCase = other.m_IgnoreCase;
    m_Multiline = other.m_Multiline;
    m_Pattern = other.m_Pattern;
    m_Compiled = other.m_Compiled;
    m_CompileError = other.m_CompileError;
    m_Input = other.m_Input;
    m_Subject = other.m_Subject;
    ++m_SubjectStamp;
    m_Groups = other.m_Groups;
    m_Error = other.m_Error;
}

std::string_view TJRegExp::LeftContext() const
{
    if (!HasMatch())
        return {};
    return std::string_view(m_Subject).substr(0, m_Groups[0].Start);
}

std::string_view TJRegExp::RightContext() const
{
    if (!HasMatch())
        return {};
    return std::string_view(m_Subject).substr(m_Groups[0].End);
}

std::string_view TJRegExp::LastParen() const
{
    if (m_Groups.size() < 2)
        return {};
    return SubMatch(static_cast<int>(m_Groups.size()) - 1);
}

TJMatchSpan TJRegExp::SubMatchSpan(int k) const
{
    if (k < 0 || k >= static_cast<int>(m_Groups.size()))
        return {};
    return m_Groups[k];
}

std::string_view TJRegExp::SubMatch(int k) const
{
    TJMatchSpan span = SubMatchSpan(k);
    if (!span.TookPart())
        return {};
    return std::string_view(m_Subject).substr(span.Start, span.End - span.Start);
}

std::vector<std::string> TJRegExp::SubMatches() const
{
    std::vector<std::string> texts;
    texts.reserve(m_Groups.size());
    for (int k = 0; k < SubMatchCount(); k++)
        texts.emplace_back(SubMatch(k));
    return texts;
}
