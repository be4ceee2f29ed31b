// regexp.h - TJRegExp, the matcher under every RegExp object: one compiled pattern and the state of its last match.
//
// A TJRegExp is a plain value-like class: strings in, strings out. It knows nothing of script values or objects;
// the RegExp script class and the String methods "match", "replace", "search" and "split" are built on it.
//
// Pattern. The source text and the modifiers (ignore case, multi-line) are compiled lazily, once per change, on the
// first operation that needs them. A compiled pattern is immutable and shared: by copies (Assign), by a running
// Replace (so changing the source inside a replacement callback cannot pull the pattern from under the loop), and by
// a small process-wide cache of recent patterns, so the fresh matcher that every String "split" builds does not
// compile its separator again. Match data is kept per matcher and reused.
// A malformed pattern never raises: every operation reports it as an error condition (Exec false, Replace "",
// Split false with no pieces) and ErrorMessage says why. Matching runs under fixed match, depth and heap limits, so
// catastrophic backtracking ends as a failed execution instead of a hang.
//
// Text. Strings are 8-bit CP932 byte strings and every position is a byte position. The matcher keeps to CP932
// character boundaries where that is cheap: a match never starts on the second byte of a double-byte character
// (such a candidate is skipped and the search goes on from the next character), and the step after an empty match
// moves over a whole double-byte character. Double-byte characters written in a pattern are matched as whole
// characters even when their second byte is a pattern metacharacter ("\", "|", "[", "{", ...) or a letter under
// ignore case; a quantifier after one repeats the whole character; a class may hold double-byte members and ranges
// ("[ぁ-ん]", "[^表]") and then matches one whole character. Not guaranteed: ".", "\W", "\S" and classes without
// double-byte members take single bytes, so they can end a match inside a character; "\b" and "\w" look at single
// bytes; text in another encoding (UTF-8, EUC-JP) is still read as CP932 for the boundary rules.
//
// Match state. After a successful match the state describes the last match recorded (with Global, the last of all
// matches found): its position and end, the text of the whole match and of every group, and the text that was
// searched, from which the left and right contexts are cut. The state stays as it is until the next Exec, Replace,
// ClearMatch or Assign; Split and SetInput never change it. Input is the text last searched and may be set freely.
//
// Global matching. Exec, Replace and Split walk the text from the start; after a match the next search begins at
// its end, and after an empty match one character further, so every position is visited once and the walk ends.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The number of groups a replacement template can name: "$15" is group 1 followed by "5", "${15}" inserts nothing.
constexpr int kRegExpTemplateGroups = 14;
// What a negative split limit stands for.
constexpr int kRegExpSplitNoLimit = 2147483646;

// Byte positions of one group of a match; both -1 for a group that did not take part.
struct TJMatchSpan {
    int Start = -1;
    int End = -1;
    bool TookPart() const { return Start >= 0; }
};

class TJRegExp;
struct TJCompiledPattern;
struct TJMatchScratch;

// Gives the text to insert for the current match; the matcher passed in holds that match as its recorded state.
using TJReplaceCallback = std::function<std::string(const TJRegExp&)>;

class TJRegExp
{
public:
    TJRegExp();
    // A matcher for `source` with the flag letters of `flags` ("i", "g", "m", anywhere; other letters ignored).
    explicit TJRegExp(std::string_view source, std::string_view flags = {});
    TJRegExp(const TJRegExp& other);
    TJRegExp& operator=(const TJRegExp& other);
    TJRegExp(TJRegExp&&) noexcept;
    TJRegExp& operator=(TJRegExp&&) noexcept;
    ~TJRegExp();

    // ---- Pattern and modifiers ----
    void SetSource(std::string_view source);
    const std::string& Source() const { return m_Source; }
    void SetGlobal(bool on) { m_Global = on; }
    bool Global() const { return m_Global; }
    void SetIgnoreCase(bool on);
    bool IgnoreCase() const { return m_IgnoreCase; }
    void SetMultiline(bool on);
    bool Multiline() const { return m_Multiline; }
    // Switches on each modifier whose letter occurs in `letters` ("i", "g", "m"); never switches one off.
    void ApplyFlags(std::string_view letters);
    // The letters of the modifiers that are on, in the order "g", "i", "m".
    std::string Flags() const;

    // Compiles the pattern when it changed; false for a malformed pattern (ErrorMessage says why).
    bool IsValid();
    // The number of capturing groups of the pattern, -1 when it is malformed.
    int GroupCount();

    // ---- Operations ----
    // Clears the match state: positions -1, texts "", no sub-matches.
    void ClearMatch();
    // Searches `text` (which becomes Input). With Global every match is found and the state is the last one's;
    // `matches`, when given, is emptied and receives the text of every match. False when nothing matched or on an
    // engine error (then the state is cleared and `matches` left empty).
    bool Exec(std::string_view text, std::vector<std::string>* matches = nullptr);
    // Replaces the first match (every match with Global) by `replacement` with "$n" and "${n}" substituted (group
    // n's text; nothing for group numbers above 14, absent or unmatched groups), "\" taking the next character
    // literally. Gives "" for a malformed pattern. An engine error part-way leaves the rest of the text unchanged.
    std::string Replace(std::string_view text, std::string_view replacement);
    // As above, but inserts what `callback` gives for each match; during the call the match is the recorded state.
    // An exception from the callback leaves the matcher usable and propagates.
    std::string Replace(std::string_view text, const TJReplaceCallback& callback);
    // Cuts `text` into the pieces between matches and the piece after the last match (the whole text when nothing
    // matches) and puts at most `limit` of them into `pieces` (a negative limit means kRegExpSplitNoLimit). An empty
    // match separates only inside a piece: never at the start of a piece or at the end of the text, so an empty
    // pattern gives the single characters. False for a malformed pattern (no pieces) or an engine error part-way
    // (the pieces found so far, then the rest of the text as the last piece).
    bool Split(std::string_view text, std::vector<std::string>& pieces, int limit = kRegExpSplitNoLimit);
    // Copies the pattern, the modifiers, Global, Input and the match state.
    void Assign(const TJRegExp& other);

    // ---- Match state ----
    bool HasMatch() const { return !m_Groups.empty(); }
    int MatchIndex() const { return HasMatch() ? m_Groups[0].Start : -1; }
    int MatchEnd() const { return HasMatch() ? m_Groups[0].End : -1; }
    std::string_view LastMatch() const { return SubMatch(0); }
    std::string_view LeftContext() const;
    std::string_view RightContext() const;
    // The highest-numbered group's text ("" without groups or when that group did not take part).
    std::string_view LastParen() const;
    // The whole match and one entry per group: 0 without a recorded match, else GroupCount() + 1.
    int SubMatchCount() const { return static_cast<int>(m_Groups.size()); }
    // Entry k: the whole match for 0, else group k's text ("" for an unmatched group or k out of range).
    std::string_view SubMatch(int k) const;
    TJMatchSpan SubMatchSpan(int k) const;
    std::vector<std::string> SubMatches() const;
    const std::string& Input() const { return m_Input; }
    void SetInput(std::string_view text) { m_Input.assign(text.data(), text.size()); }

    // ---- Errors ----
    // True when the last operation met an engine error (malformed pattern, match limit, text too long).
    bool Failed() const { return !m_Error.empty(); }
    const std::string& ErrorMessage() const { return m_Error; }

private:
    // Compiles when needed and makes sure the scratch match data fits; null for a malformed pattern.
    const TJCompiledPattern* Prepare();
    void PatternChanged();
    // Leftmost match at or after `from` that starts on a character boundary: 1 found (span in the scratch), 0 none,
    // -1 engine error (recorded in m_Error).
    int FindNext(const TJCompiledPattern& pattern, TJMatchScratch& scratch, std::string_view subject, size_t from,
                 size_t& boundary);
    // Makes the scratch's current match the recorded state; `subject` is the text it was found in. `stamp` names
    // the copy of the subject already held (0: none yet), so a loop over one text copies it only once.
    void RecordMatch(const TJMatchScratch& scratch, std::string_view subject, uint64_t& stamp);
    void SetMatchError(int code);

    std::string m_Source;
    bool m_Global = false;
    bool m_IgnoreCase = false;
    bool m_Multiline = false;

    std::shared_ptr<const TJCompiledPattern> m_Pattern;   // null until compiled, or when malformed
    bool m_Compiled = false;                              // m_Pattern / m_CompileError reflect the current source
    std::string m_CompileError;
    std::unique_ptr<TJMatchScratch> m_Scratch;            // reused match data

    std::string m_Input;
    std::string m_Subject;                                // the text the recorded match was found in
    uint64_t m_SubjectStamp = 0;                          // changes whenever m_Subject is refilled
    std::vector<TJMatchSpan> m_Groups;                    // the recorded match; empty when there is none
    std::string m_Error;
};
