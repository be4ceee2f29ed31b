// ini_text.cpp - the in-memory INI text.
#include "util/ini_text.h"

#include <unordered_set>

#include "text/cp932.h"

namespace {

// Only space and tab count as blanks; other whitespace stays part of names and values.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// Only 'A' to 'Z' fold; every other byte, double-byte bytes included, is left alone.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

} // namespace

// Builds the key that SectionNames and KeyNames put in their sets, so names equal under SameName
// share one folded form. In kCp932 the byte after a lead byte is skipped, because a second byte
// may lie in 'A'..'Z' and folding it would turn one character into another.
std::string TIniText::FoldName(std::string_view name, TFold fold)
{
    std::string folded(name);
    for (size_t i = 0; i < folded.size(); ++i) {
        if (fold == TFold::kCp932 && IsCp932LeadByte(static_cast<unsigned char>(folded[i])))
            ++i; // the second byte of a double-byte character stays as it is
        else
            folded[i] = FoldAscii(folded[i]);
    }
    return folded;
}

// Folding keeps the length, so names of different lengths never match.
bool TIniText::SameName(std::string_view a, std::string_view b, TFold fold)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto c = static_cast<unsigned char>(a[i]);
        if (fold == TFold::kCp932 && IsCp932LeadByte(c) && i + 1 < a.size()) {
            // A double-byte character compares byte for byte, its second byte never folded.
            if (a[i] != b[i] || a[i + 1] != b[i + 1])
                return false;
            ++i;
            continue;
        }
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    }
    return true;
}

// The unnamed section is always first, even for an empty text, so m_Sections.back() exists for
// every line. A CR LF pair, a lone CR or a lone LF each end one line. A final line break adds no
// empty line, so "a\r\n" gives the single line "a".
void TIniText::Parse(std::string_view text)
{
    m_Sections.clear();
    m_Sections.emplace_back();
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view raw = text.substr(pos, end - pos);
        pos = end;
        if (pos < text.size()) {
            pos += (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
        }
        std::string_view line = Trim(raw);
        // Anything after the first ']' is dropped from the name but kept in Header; without ']'
        // the rest of the line is the name. "[ Main ] x" names Main.
        if (!line.empty() && line.front() == '[') {
            size_t close = line.find(']');
            std::string_view name = line.substr(1, close == std::string_view::npos ? line.npos : close - 1);
            TSection section;
            section.Named = true;
            section.Name = std::string(Trim(name));
            section.Header = std::string(raw);
            m_Sections.push_back(std::move(section));
            continue;
        }
        TLine entry;
        entry.Raw = std::string(raw);
        size_t equals = line.find('=');
        // A key line needs a named section, a first character other than ';' and a non-empty key
        // before the first '='. The value is everything after that '=', so " K = a=b " gives key K
        // and value "a=b". Other lines keep only Raw.
        if (m_Sections.back().Named && !line.empty() && line.front() != ';' && equals != std::string_view::npos) {
            std::string_view key = Trim(line.substr(0, equals));
            if (!key.empty()) {
                entry.IsKey = true;
                entry.Key = std::string(key);
                entry.Value = std::string(Trim(line.substr(equals + 1)));
            }
        }
        m_Sections.back().Lines.push_back(std::move(entry));
    }
}

// The unnamed section writes no header. Rewritten lines come out as Key=Value with no blanks
// around '=', all others byte for byte. Every line, the last included, ends in CR LF.
std::string TIniText::Serialize() const
{
    std::string out;
    for (const TSection& section : m_Sections) {
        if (section.Named)
            out.append(section.Header).append("\r\n");
        for (const TLine& line : section.Lines) {
            if (line.Rewrite)
                out.append(line.Key).append("=").append(line.Value);
            else
                out.append(line.Raw);
            out.append("\r\n");
        }
    }
    return out;
}

// Expects a trimmed name. The pointer holds only until m_Sections is next changed.
TIniText::TSection* TIniText::FirstSection(std::string_view name)
{
    for (TSection& section : m_Sections)
        if (section.Named && Same(section.Name, name))
            return &section;
    return nullptr;
}

// Looks through every section of the name in file order, so a key in a later duplicate section is
// found when the earlier ones lack it.
bool TIniText::Read(std::string_view section, std::string_view key, std::string& value) const
{
    section = Trim(section);
    key = Trim(key);
    for (const TSection& s : m_Sections) {
        if (!s.Named || !Same(s.Name, section))
            continue;
        for (const TLine& line : s.Lines) {
            if (!line.IsKey || !Same(line.Key, key))
                continue;
            std::string_view v = line.Value;
            // Only a matching pair at least two bytes long is removed: "a" in double quotes reads
            // as a, while a lone quote or a"-style mismatch stays as it is. On false, value is
            // left untouched.
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                v = v.substr(1, v.size() - 2);
            value = std::string(v);
            return true;
        }
    }
    return false;
}

bool TIniText::CanHoldSection(std::string_view section)
{
    return !HasLineBreak(section) && section.find(']') == std::string_view::npos;
}

// The key is checked trimmed, as Parse will see it. A key starting with '[' would read back as a
// header, one starting with ';' as a comment, and one holding '=' would split at that '='. A value
// may hold '=' because Parse splits at the first one.
bool TIniText::CanHold(std::string_view section, std::string_view key, std::string_view value)
{
    std::string_view k = Trim(key);
    return CanHoldSection(section) && !k.empty() && !HasLineBreak(k) && k.find('=') == std::string_view::npos &&
           k.front() != '[' && k.front() != ';' && !HasLineBreak(value);
}

// Changes the first key line of the name across all same-named sections; Rewrite makes Serialize
// drop that line's original spacing.
bool TIniText::Write(std::string_view section, std::string_view key, std::string_view value)
{
    if (!CanHold(section, key, value))
        return false;
    section = Trim(section);
    key = Trim(key);
    std::string trimmed(Trim(value));
    for (TSection& s : m_Sections) {
        if (!s.Named || !Same(s.Name, section))
            continue;
        for (TLine& line : s.Lines) {
            if (line.IsKey && Same(line.Key, key)) {
                line.Value = trimmed;
                line.Rewrite = true;
                return true;
            }
        }
    }
    TLine entry;
    entry.IsKey = true;
    entry.Rewrite = true;
    entry.Key = std::string(key);
    entry.Value = trimmed;
    // A missing section is put at the back by AddSection, which cannot refuse here because CanHold
    // has already checked the section name.
    TSection* target = FirstSection(section);
    if (!target) {
        AddSection(section);
        target = &m_Sections.back();
    }
    // After the section's last key line, so comments and blank lines that close the section stay after it.
    size_t at = 0;
    // With no key line yet, at stays 0 and the key goes right after the header. For lines key,
    // key, blank, comment, at is 2.
    for (size_t i = 0; i < target->Lines.size(); ++i)
        if (target->Lines[i].IsKey)
            at = i + 1;
    target->Lines.insert(target->Lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
    return true;
}

// Removes lines from every section of the name, not just the first; found is set inside the
// predicate as lines are erased.
bool TIniText::DeleteKey(std::string_view section, std::string_view key)
{
    section = Trim(section);
    key = Trim(key);
    bool found = false;
    for (TSection& s : m_Sections) {
        if (!s.Named || !Same(s.Name, section))
            continue;
        std::erase_if(s.Lines, [&](const TLine& line) {
            bool match = line.IsKey && Same(line.Key, key);
            found |= match;
            return match;
        });
    }
    return found;
}

// The unnamed part is never removed, and comments and blank lines below a removed header go with
// it.
bool TIniText::EraseSection(std::string_view section)
{
    section = Trim(section);
    size_t before = m_Sections.size();
    std::erase_if(m_Sections, [&](const TSection& s) { return s.Named && Same(s.Name, section); });
    return m_Sections.size() != before;
}

// The name is checked before trimming; trimming removes only blanks, so the check still holds. An
// existing section of the name counts as success, with nothing added.
bool TIniText::AddSection(std::string_view section)
{
    if (!CanHoldSection(section))
        return false;
    section = Trim(section);
    if (FirstSection(section))
        return true;
    // A default-constructed TIniText has no sections at all, and adding the unnamed one keeps it
    // first.
    if (m_Sections.empty())
        m_Sections.emplace_back();
    // A blank line between the last section and the new one, as the format is usually written.
    bool empty = m_Sections.size() == 1 && m_Sections.front().Lines.empty();
    // An otherwise empty text gets no blank line before its first section. Otherwise one is added
    // unless the last line is already blank; a last section with only a header gets one after that
    // header.
    if (!empty) {
        TSection& last = m_Sections.back();
        bool ends_blank = false;
        if (!last.Lines.empty())
            ends_blank = !last.Lines.back().IsKey && Trim(last.Lines.back().Raw).empty();
        if (!ends_blank)
            last.Lines.emplace_back();
    }
    TSection made;
    made.Named = true;
    made.Name = std::string(section);
    made.Header = "[" + made.Name + "]";
    m_Sections.push_back(std::move(made));
    return true;
}

bool TIniText::SectionExists(std::string_view section) const
{
    section = Trim(section);
    for (const TSection& s : m_Sections)
        if (s.Named && Same(s.Name, section))
            return true;
    return false;
}

// Names are deduplicated by folded form, keeping the spelling met first: Main followed by MAIN
// gives Main alone.
std::vector<std::string> TIniText::SectionNames() const
{
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    for (const TSection& s : m_Sections)
        if (s.Named && seen.insert(FoldName(s.Name, m_Fold)).second)
            names.push_back(s.Name);
    return names;
}

// Gathers keys from every section of the name. True means the section exists, even when it has no
// keys; names is cleared first, so it is empty on false.
bool TIniText::KeyNames(std::string_view section, std::vector<std::string>& names) const
{
    section = Trim(section);
    names.clear();
    bool found = false;
    std::unordered_set<std::string> seen;
    for (const TSection& s : m_Sections) {
        if (!s.Named || !Same(s.Name, section))
            continue;
        found = true;
        for (const TLine& line : s.Lines)
            if (line.IsKey && seen.insert(FoldName(line.Key, m_Fold)).second)
                names.push_back(line.Key);
    }
    return found;
}
