// ini_text.h - TIniText, an INI text held in memory: read from bytes, changed by name, written back as CR LF lines.
//
// The format is the usual one:
//     ; a comment
//     [Section]
//     Key=Value
// Lines end in CR LF, LF or CR. Section and key names are trimmed of blanks (space and tab) and compared without
// regard to letter case; values are trimmed, and one pair of matching double or single quotes around a value is
// removed when it is read. Everything that is not a key line (comments, blank lines, lines without "=", lines
// before the first section) is kept where it stands and written back unchanged, as are the key lines that were
// not changed, so a file edited by a person keeps its look. File order is kept: new keys go after the last key of
// their section, new sections at the end.
//
// Duplicates. Several sections of one name form one section: reading looks through them in file order and takes
// the first key of the name, a new key goes into the first, removing a section removes all of them. A key that
// appears twice in a section is read from its first line; writing changes that line, deleting removes every line
// of the name.
//
// Letter case. In kCp932 mode the case folding skips the second byte of a double-byte character, so two different
// Japanese characters never compare equal; kAscii folds every ASCII letter (for UTF-8 texts).
//
// What the format cannot hold. A name holding a line break, a key name holding "=" or beginning with "[" or ";", a
// section name holding "]", and a value holding a line break would change the file's structure when written back:
// CanHold answers whether a section, key and value fit, and Write refuses (returns false) what does not.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class TIniText
{
public:
    enum class TFold { kCp932, kAscii };

    explicit TIniText(TFold fold = TFold::kCp932) : m_Fold(fold) {}

    // Replaces the content with the text's lines.
    void Parse(std::string_view text);
    // The whole text, every line ended by CR LF.
    std::string Serialize() const;

    // The value of key in section: true and value set when present.
    bool Read(std::string_view section, std::string_view key, std::string& value) const;
    // Sets the value, adding the section or the key when missing; false (nothing changed) when !CanHold.
    bool Write(std::string_view section, std::string_view key, std::string_view value);
    // Removes every line of the key in the section; true when there was one.
    bool DeleteKey(std::string_view section, std::string_view key);
    // Removes the section(s) of the name with their lines; true when there was one.
    bool EraseSection(std::string_view section);
    // Adds an empty section at the end when none of the name exists; false when the name cannot be held.
    bool AddSection(std::string_view section);
    bool SectionExists(std::string_view section) const;
    // Section names in file order, each name once (as first spelt).
    std::vector<std::string> SectionNames() const;
    // Key names of the section in file order, each once; false when there is no such section.
    bool KeyNames(std::string_view section, std::vector<std::string>& names) const;

    static bool CanHold(std::string_view section, std::string_view key, std::string_view value);
    static bool CanHoldSection(std::string_view section);

    // Case-insensitive equality in the given folding mode, and the folded form that equal names share.
    static bool SameName(std::string_view a, std::string_view b, TFold fold);
    static std::string FoldName(std::string_view name, TFold fold);

private:
    struct TLine {
        std::string Raw;   // the line as read
        bool IsKey = false;
        bool Rewrite = false; // a key line made or changed here: written from Key and Value
        std::string Key;   // trimmed key name, for key lines
        std::string Value; // trimmed value as it stands in the file (quotes kept), for key lines
    };
    struct TSection {
        bool Named = false;       // false only for the lines before the first section header
        std::string Name;         // trimmed
        std::string Header;       // the header line as read, or "[Name]" when made here
        std::vector<TLine> Lines; // the lines that follow the header
    };

    bool Same(std::string_view a, std::string_view b) const { return SameName(a, b, m_Fold); }
    TSection* FirstSection(std::string_view name);

    TFold m_Fold;
    std::vector<TSection> m_Sections; // the first one is the unnamed part before any header
};
