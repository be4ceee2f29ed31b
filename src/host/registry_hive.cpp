// registry_hive.cpp - the registry's key/value model over the hive file.
#include "host/registry_hive.h"

#include <unordered_set>

#include "core/errors.h"
#include "platform/codepage.h"
#include "platform/hive.h"
#include "util/ini_text.h"

namespace {

// Section and key names are matched with ASCII-only case folding throughout this file.
constexpr TIniText::TFold kFold = TIniText::TFold::kAscii;

// Backslash is kept only in section names, where it separates the parts of a key path; value names
// and values escape it.
bool NeedsEscape(unsigned char c, bool keep_backslash)
{
    if (c < 0x20 || c == 0x7F)
        return true;
    switch (c) {
    case '%':
    case '=':
    case '[':
    case ']':
    case ';':
    case '"':
    case '\'':
        return true;
    case '\\':
        return !keep_backslash;
    default:
        return false;
    }
}

// CP932 text -> the UTF-8 form stored in the file, with the bytes the format cannot hold as "%XX".
std::string Escape(const std::string& text, bool keep_backslash)
{
    static const char kHex[] = "0123456789ABCDEF";
    // Converted first, so the escape test sees UTF-8 bytes; bytes of 0x80 and above never need
    // escaping and pass through.
    std::string utf8 = Cp932ToUtf8(text);
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        auto c = static_cast<unsigned char>(utf8[i]);
        // Only a blank at the very start or end is escaped: " a b " becomes "%20a b%20", so
        // surrounding whitespace survives the INI parser.
        bool edge_blank = (c == ' ' || c == '\t') && (i == 0 || i + 1 == utf8.size());
        if (NeedsEscape(c, keep_backslash) || edge_blank) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The stored form back to CP932; a "%" without two hex digits stands for itself.
std::string Unescape(const std::string& text)
{
    std::string utf8;
    for (size_t i = 0; i < text.size(); ++i) {
        // "%3D" decodes to "=", while "%zz" or a "%" in the last two positions is copied through
        // as it stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = HexDigit(text[i + 1]);
            int low = HexDigit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                utf8 += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        utf8 += text[i];
    }
    // Decoding happens on UTF-8 bytes, and only the finished result is converted back, so
    // multibyte sequences are never split.
    return Utf8ToCp932(utf8);
}

// Normalising before escaping makes "a\\b\" and "a\b" name the same section.
std::string Section(const std::string& key) { return Escape(TRegistryHive::NormalKey(key), true); }

// True when section is key itself (below false) or lies below it; rest gets what follows key's "\".
bool IsBelow(const std::string& section, const std::string& key, std::string* rest)
{
    std::string s = TIniText::FoldName(section, kFold);
    std::string k = TIniText::FoldName(key, kFold);
    // Under the root, every non-empty section counts as below it, and rest is the whole section
    // name.
    if (k.empty()) {
        if (rest)
            *rest = section;
        return !section.empty();
    }
    // Section "a\b\c" under key "A\b" passes, giving rest "c"; "a\bc" fails because the next
    // character is not "\"; "a\b" itself fails on the size test.
    if (s.size() <= k.size() + 1 || s.compare(0, k.size(), k) != 0 || s[k.size()] != '\\')
        return false;
    if (rest)
        *rest = section.substr(k.size() + 1);
    return true;
}

// Every file failure surfaces as EPlatformError with the "registry: " prefix.
[[noreturn]] void Fail(const std::string& error) { throw EPlatformError("registry: " + error); }

} // namespace

TRegistryHive::TRegistryHive(std::string file) : m_File(std::move(file)) {}

TRegistryHive::TRegistryHive() : m_File(HivePath()) {}

std::string TRegistryHive::NormalKey(const std::string& key)
{
    std::string out;
    size_t pos = 0;
    // Using "<=" lets the final piece after the last "\" be processed; "\a\\b\" splits into "",
    // "a", "", "b", "", and the empty pieces are skipped.
    while (pos <= key.size()) {
        size_t end = key.find('\\', pos);
        if (end == std::string::npos)
            end = key.size();
        if (end > pos) {
            if (!out.empty())
                out += '\\';
            out.append(key, pos, end - pos);
        }
        pos = end + 1;
    }
    return out;
}

std::string TRegistryHive::JoinKey(const std::string& key, const std::string& sub)
{
    // Normalising the join removes doubled separators: JoinKey("a\", "\b") gives "a\b".
    return NormalKey(key + "\\" + sub);
}

namespace {

TIniText Load(const std::string& file)
{
    std::string text;
    std::string error;
    if (!ReadHive(file, text, error))
        Fail(error);
    TIniText ini(kFold);
    ini.Parse(text);
    return ini;
}

// The edit runs on text freshly parsed inside UpdateHive's callback; when edit returns false, the
// callback returns false before the text is replaced.
void Change(const std::string& file, const std::function<bool(TIniText&)>& edit)
{
    std::string error;
    bool ok = UpdateHive(
        file,
        [&](std::string& text) {
            TIniText ini(kFold);
            ini.Parse(text);
            if (!edit(ini))
                return false;
            text = ini.Serialize();
            return true;
        },
        error);
    if (!ok)
        Fail(error);
}

bool Exists(const TIniText& ini, const std::string& section)
{
    // The root always exists; any other key exists through its own section or through any section
    // below it.
    if (section.empty() || ini.SectionExists(section))
        return true;
    for (const std::string& name : ini.SectionNames())
        if (IsBelow(name, section, nullptr))
            return true;
    return false;
}

} // namespace

void TRegistryHive::CreateKey(const std::string& key)
{
    std::string section = Section(key);
    Change(m_File, [&](TIniText& ini) {
        // An existing key adds nothing, even one that exists only through a deeper section, so "a"
        // gains no section of its own when "a\b" is present.
        if (Exists(ini, section))
            return false;
        return ini.AddSection(section);
    });
}

bool TRegistryHive::KeyExists(const std::string& key) const { return Exists(Load(m_File), Section(key)); }

bool TRegistryHive::ReadValue(const std::string& key, const std::string& name, std::string& value) const
{
    std::string stored;
    // The name is escaped exactly as WriteValue stores it, so the lookup matches the stored form.
    if (!Load(m_File).Read(Section(key), Escape(name, false), stored))
        return false;
    value = Unescape(stored);
    return true;
}

void TRegistryHive::WriteValue(const std::string& key, const std::string& name, const std::string& value)
{
    // The escaping is done once, outside the locked edit.
    std::string section = Section(key);
    std::string stored_name = Escape(name, false);
    std::string stored_value = Escape(value, false);
    Change(m_File, [&](TIniText& ini) { return ini.Write(section, stored_name, stored_value); });
}

bool TRegistryHive::DeleteValue(const std::string& key, const std::string& name)
{
    std::string section = Section(key);
    std::string stored_name = Escape(name, false);
    // Set inside the locked edit; a false result means no value was found and the edit reports no
    // change.
    bool found = false;
    Change(m_File, [&](TIniText& ini) {
        found = ini.DeleteKey(section, stored_name);
        return found;
    });
    return found;
}

bool TRegistryHive::DeleteTree(const std::string& key)
{
    std::string section = Section(key);
    // The root is refused before the file is touched.
    if (section.empty())
        return false;
    bool found = false;
    Change(m_File, [&](TIniText& ini) {
        for (const std::string& name : ini.SectionNames()) {
            // Removes the key's own section and every section below it, compared without regard to
            // case.
            if (TIniText::SameName(name, section, kFold) || IsBelow(name, section, nullptr)) {
                ini.EraseSection(name);
                found = true;
            }
        }
        return found;
    });
    return found;
}

bool TRegistryHive::ValueNames(const std::string& key, std::vector<std::string>& names) const
{
    names.clear();
    TIniText ini = Load(m_File);
    std::string section = Section(key);
    std::vector<std::string> stored;
    // A key with no section of its own still answers true, with an empty list, when it exists
    // through a deeper section or is the root.
    if (!ini.KeyNames(section, stored))
        return Exists(ini, section);
    for (const std::string& name : stored)
        names.push_back(Unescape(name));
    return true;
}

bool TRegistryHive::SubkeyNames(const std::string& key, std::vector<std::string>& names) const
{
    names.clear();
    TIniText ini = Load(m_File);
    std::string section = Section(key);
    if (!Exists(ini, section))
        return false;
    // Folded names, so sections "a\B\x" and "a\b\y" under key "a" give one child, spelled as first
    // seen.
    std::unordered_set<std::string> seen;
    for (const std::string& name : ini.SectionNames()) {
        std::string rest;
        if (!IsBelow(name, section, &rest))
            continue;
        // Only the first part of the remainder counts: "b\c" and "b\d" both yield "b".
        std::string child = rest.substr(0, rest.find('\\'));
        if (!child.empty() && seen.insert(TIniText::FoldName(child, kFold)).second)
            names.push_back(Unescape(child));
    }
    return true;
}
