// ini_object.cpp - the script classes "Ini" and "RegIni".
#include "host/ini_object.h"

#include <sys/stat.h>

#include <cerrno>

#include "core/args.h"
#include "core/base_engine.h"
#include "core/errors.h"
#include "host/strings_object.h"
#include "platform/codepage.h"
#include "platform/hive.h"
#include "platform/whole_file.h"

namespace {

// Class name of every error raised here; most messages are a prefix below followed by ErrorName().
constexpr const char* kIniError = "EIniError";
// Used alone, with no name after it, when either class cannot be created.
constexpr const char* kCreateError = "ini create error";
constexpr const char* kReadError = "read error: ";
constexpr const char* kWriteError = "write error: ";
constexpr const char* kDeleteKeyError = "deleteKey error: ";
constexpr const char* kEraseSectionError = "eraseSection error: ";
constexpr const char* kReadSectionError = "readSection error: ";
constexpr const char* kReadSectionsError = "readSections error: ";
constexpr const char* kUpdateError = "update error: ";

// Methods shared by Ini and RegIni; each checks its arguments and calls a Do... member that the
// subclass implements.
constexpr TJMethodEntry<TJCustomIniObject> kCustomIniMethods[] = {
    {"read", &TJCustomIniObject::M_read},
    {"write", &TJCustomIniObject::M_write},
    {"deleteKey", &TJCustomIniObject::M_deleteKey},
    {"eraseSection", &TJCustomIniObject::M_eraseSection},
    {"readSection", &TJCustomIniObject::M_readSection},
    {"readSections", &TJCustomIniObject::M_readSections},
    {"sectionExists", &TJCustomIniObject::M_sectionExists},
};

// Ini adds only update; its MethodTable passes the shared table as the base.
constexpr TJMethodEntry<TJIniObject> kIniMethods[] = {
    {"update", &TJIniObject::M_update},
};

constexpr TJPropertyEntry kIniProperties[] = {
    StringProperty<&TJIniObject::GetFilename>("filename"),
};

// Both RegIni properties have getters only.
constexpr TJPropertyEntry kRegIniProperties[] = {
    StringProperty<&TJRegIniObject::GetKey>("key"),
    StringProperty<&TJRegIniObject::GetRootKey>("rootKey"),
};

} // namespace

// ---- TJCustomIniObject ----

TJCustomIniObject::TJCustomIniObject(TJBaseEngine* engine) : TJObject(engine) {}

const TJMethodTable* TJCustomIniObject::MethodTable() const
{
    static const TJMethodTable table(kCustomIniMethods, TJObject::MethodTable());
    return &table;
}

void TJCustomIniObject::Fail(const char* text) const { RaiseScriptError(kIniError, text + ErrorName()); }

TJStringsObject* TJCustomIniObject::NewList(const std::vector<std::string>& lines)
{
    auto* list = NewObject<TJStringsObject>(Engine(), true);
    Engine()->KeepAsTemporary(list);
    for (const std::string& line : lines)
        list->OwnLines().Add(line);
    return list;
}

void TJCustomIniObject::M_read(TJValueList* args, TJValue& result)
{
    // Section, key and default are all required; fewer raises even when the key exists.
    if (ArgCount(args) < 3)
        Fail(kReadError);
    std::string value;
    // When DoRead finds no value, the third argument is returned as a string instead.
    if (DoRead(ArgString(args, 0), ArgString(args, 1), value))
        result.SetString(std::move(value));
    else
        result.SetString(ArgString(args, 2));
}

void TJCustomIniObject::M_write(TJValueList* args, TJValue& result)
{
    // Fails when an argument is missing or the subclass reports failure.
    if (ArgCount(args) < 3 || !DoWrite(ArgString(args, 0), ArgString(args, 1), ArgString(args, 2)))
        Fail(kWriteError);
    result.SetObject(this);
}

void TJCustomIniObject::M_deleteKey(TJValueList* args, TJValue& result)
{
    if (ArgCount(args) < 2)
        Fail(kDeleteKeyError);
    // A missing section or key is not an error here; nothing is reported back.
    DoDeleteKey(ArgString(args, 0), ArgString(args, 1));
    result.SetObject(this);
}

void TJCustomIniObject::M_eraseSection(TJValueList* args, TJValue& result)
{
    if (!HasArg(args, 0))
        Fail(kEraseSectionError);
    bool done = false;
    // A platform error from the subclass is caught and becomes the same EIniError as a false
    // return.
    try {
        done = DoEraseSection(ArgString(args, 0));
    } catch (const EPlatformError&) {
    }
    if (!done)
        Fail(kEraseSectionError);
    result.SetObject(this);
}

void TJCustomIniObject::M_readSection(TJValueList* args, TJValue& result)
{
    if (!HasArg(args, 0))
        Fail(kReadSectionError);
    std::vector<std::string> names;
    bool done = false;
    try {
        done = DoReadSection(ArgString(args, 0), names);
    } catch (const EPlatformError&) {
    }
    if (!done)
        Fail(kReadSectionError);
    result.SetObject(NewList(names));
}

void TJCustomIniObject::M_readSections(TJValueList*, TJValue& result)
{
    std::vector<std::string> names;
    bool done = false;
    try {
        done = DoReadSections(names);
    } catch (const EPlatformError&) {
    }
    if (!done)
        Fail(kReadSectionsError);
    result.SetObject(NewList(names));
}

void TJCustomIniObject::M_sectionExists(TJValueList* args, TJValue& result)
{
    // A missing argument gives false rather than raising.
    result.SetBool(HasArg(args, 0) && DoSectionExists(ArgString(args, 0)));
}

// ---- TJIniObject ----

TJIniObject::TJIniObject(TJBaseEngine* engine) : TJCustomIniObject(engine), m_Text(TIniText::TFold::kCp932)
{
    // The text is created with the TIniText::TFold::kCp932 setting.
    SetScriptClassName("Ini");
}

const TJMethodTable* TJIniObject::MethodTable() const
{
    static const TJMethodTable table(kIniMethods, TJCustomIniObject::MethodTable());
    return &table;
}

const TJPropertyTable* TJIniObject::PublishedProperties() const
{
    // Built on TJObject's properties, so "filename" is the only property added.
    static const TJPropertyTable table(kIniProperties, TJObject::PublishedProperties());
    return &table;
}

void TJIniObject::Construct(TJValueList* args)
{
    if (!HasArg(args, 0))
        RaiseScriptError(kIniError, kCreateError);
    // The name is kept as given; its UTF-8 form is used only to reach the file.
    m_Filename = ArgString(args, 0);
    std::string path = Cp932ToUtf8(m_Filename);
    std::string bytes;
    struct stat st {};
    // Only a path that stat reports as not existing counts as missing and leaves the text empty;
    // an empty path or one holding a NUL is never missing, so ReadWholeFile's result decides.
    bool missing = !path.empty() && path.find('\0') == std::string::npos && stat(path.c_str(), &st) != 0 &&
                   errno == ENOENT;
    // Any other read failure raises the create error.
    if (!missing && !ReadWholeFile(path, bytes))
        RaiseScriptError(kIniError, kCreateError);
    // Parsed once; later reads and writes work on the text in memory until update.
    m_Text.Parse(bytes);
}

void TJIniObject::M_update(TJValueList*, TJValue& result)
{
    std::string error;
    // Nothing reaches the disk until update writes the whole serialised text; the error text from
    // ReplaceFileAtomically is not put in the message.
    if (!ReplaceFileAtomically(Cp932ToUtf8(m_Filename), m_Text.Serialize(), error))
        Fail(kUpdateError);
    result.SetObject(this);
}

bool TJIniObject::DoRead(const std::string& section, const std::string& key, std::string& value)
{
    return m_Text.Read(section, key, value);
}

bool TJIniObject::DoWrite(const std::string& section, const std::string& key, const std::string& value)
{
    return m_Text.Write(section, key, value);
}

void TJIniObject::DoDeleteKey(const std::string& section, const std::string& key) { m_Text.DeleteKey(section, key); }

bool TJIniObject::DoEraseSection(const std::string& section)
{
    // Always reports success, whether or not the section was there.
    m_Text.EraseSection(section);
    return true;
}

bool TJIniObject::DoReadSection(const std::string& section, std::vector<std::string>& names)
{
    m_Text.KeyNames(section, names);
    return true;
}

bool TJIniObject::DoReadSections(std::vector<std::string>& names)
{
    // The section names replace whatever the vector held.
    names = m_Text.SectionNames();
    return true;
}

bool TJIniObject::DoSectionExists(const std::string& section) { return m_Text.SectionExists(section); }

// ---- TJRegIniObject ----

TJRegIniObject::TJRegIniObject(TJBaseEngine* engine) : TJCustomIniObject(engine) { SetScriptClassName("RegIni"); }

const TJPropertyTable* TJRegIniObject::PublishedProperties() const
{
    static const TJPropertyTable table(kRegIniProperties, TJObject::PublishedProperties());
    return &table;
}

void TJRegIniObject::Construct(TJValueList* args)
{
    if (!HasArg(args, 0))
        RaiseScriptError(kIniError, kCreateError);
    m_Key = ArgString(args, 0);
    try {
        // A platform failure while creating the key becomes the create error.
        m_Hive.CreateKey(m_Key);
    } catch (const EPlatformError&) {
        RaiseScriptError(kIniError, kCreateError);
    }
}

bool TJRegIniObject::DoRead(const std::string& section, const std::string& key, std::string& value)
{
    return m_Hive.ReadValue(Subkey(section), key, value);
}

bool TJRegIniObject::DoWrite(const std::string& section, const std::string& key, const std::string& value)
{
    m_Hive.WriteValue(Subkey(section), key, value);
    // Always reports success; M_write therefore raises only for missing arguments or an exception
    // from the hive.
    return true;
}

void TJRegIniObject::DoDeleteKey(const std::string& section, const std::string& key)
{
    m_Hive.DeleteValue(Subkey(section), key);
}

bool TJRegIniObject::DoEraseSection(const std::string& section)
{
    // An empty section would name the opened key itself: erasing that would take every section with it.
    if (TRegistryHive::NormalKey(section).empty())
        return false;
    // Erasing a subkey that is not there leaves nothing to do; only a file that cannot be changed fails.
    m_Hive.DeleteTree(Subkey(section));
    return true;
}

bool TJRegIniObject::DoReadSection(const std::string& section, std::vector<std::string>& names)
{
    m_Hive.ValueNames(Subkey(section), names);
    return true;
}

bool TJRegIniObject::DoReadSections(std::vector<std::string>& names)
{
    // Sections are the names of the subkeys directly under the opened key.
    m_Hive.SubkeyNames(m_Key, names);
    return true;
}

bool TJRegIniObject::DoSectionExists(const std::string& section)
{
    // An empty section, which would name the opened key itself, is reported as absent.
    return !TRegistryHive::NormalKey(section).empty() && m_Hive.KeyExists(Subkey(section));
}
