// directory_object.cpp - the script class "Directory".
#include "host/directory_object.h"

#include <cerrno>
#include <cstring>

#include "core/args.h"
#include "core/base_engine.h"
#include "core/errors.h"
#include "host/strings_object.h"
#include "platform/codepage.h"

namespace {

// Class name of every error this file raises; each message is one of the prefixes below followed
// by the folder name as stored, with its trailing "/".
constexpr const char* kDirectoryError = "EDirectoryError";
constexpr const char* kMakeError = "make error: ";
constexpr const char* kRemoveError = "remove error: ";
constexpr const char* kRenameError = "rename error: ";
constexpr const char* kFindNextError = "findNext error: ";
constexpr const char* kFindNextFileError = "findNextFile error: ";
constexpr const char* kFindNextDirError = "findNextDir error: ";
// Mask used when a search or findFiles gets no mask argument, and by the files and directories
// properties.
constexpr const char* kDefaultMask = "*.*";

// Script method names mapped to members; MethodTable hands this list to its table together with
// the base class's table.
constexpr TJMethodEntry<TJDirectoryObject> kDirectoryMethods[] = {
    {"make", &TJDirectoryObject::M_make},
    {"remove", &TJDirectoryObject::M_remove},
    {"renameTo", &TJDirectoryObject::M_renameTo},
    {"clear", &TJDirectoryObject::M_clear},
    {"findFirst", &TJDirectoryObject::M_findFirst},
    {"findFirstFile", &TJDirectoryObject::M_findFirstFile},
    {"findFirstDir", &TJDirectoryObject::M_findFirstDir},
    {"findNext", &TJDirectoryObject::M_findNext},
    {"findNextFile", &TJDirectoryObject::M_findNextFile},
    {"findNextDir", &TJDirectoryObject::M_findNextDir},
    {"findClose", &TJDirectoryObject::M_findClose},
    {"findFiles", &TJDirectoryObject::M_findFiles},
    {"exists", &TJDirectoryObject::M_exists},
    {"changeTo", &TJDirectoryObject::M_changeTo},
    {"includePathDelimiter", &TJDirectoryObject::M_includePathDelimiter},
    {"excludePathDelimiter", &TJDirectoryObject::M_excludePathDelimiter},
    {"expandUNCFilename", &TJDirectoryObject::M_expandUNCFilename},
};

// "dirname" and "path" share one getter and setter, so assigning either normalises the name the
// same way; files and directories are read-only and build a new list on each read.
constexpr TJPropertyEntry kDirectoryProperties[] = {
    StringProperty<&TJDirectoryObject::GetDirname, &TJDirectoryObject::SetDirname>("dirname"),
    StringProperty<&TJDirectoryObject::GetDirname, &TJDirectoryObject::SetDirname>("path"),
    ValueProperty<&TJDirectoryObject::GetFiles>("files"),
    ValueProperty<&TJDirectoryObject::GetDirectories>("directories"),
};

// Lets listings and clear skip the "." and ".." entries, so neither ever touches the folder itself
// or its parent.
bool IsDotEntry(const std::string& name) { return name == "." || name == ".."; }


} // namespace

TJDirectoryObject::TJDirectoryObject(TJBaseEngine* engine) : TJObject(engine)
{
    SetScriptClassName("Directory");
    // Starts at the current folder, made full with a trailing "/", so an object built with no
    // argument already names a real folder.
    m_Dirname = Normalise(".");
}

std::string TJDirectoryObject::Normalise(const std::string& name)
{
    // An empty name is kept as is rather than resolved, so "" never turns into the current folder.
    if (name.empty())
        return name;
    // The name is resolved as UTF-8 and turned back into CP932; for example "sub/../data" while
    // the current folder is /home/u becomes "/home/u/data" and then "/home/u/data/" below.
    std::string full = Utf8ToCp932(FullPath(Cp932ToUtf8(name)));
    // The delimiter is added only when missing, so the root stays "/" rather than becoming "//".
    if (full.empty() || full.back() != '/')
        full += '/';
    return full;
}

void TJDirectoryObject::SetDirname(const std::string& name) { m_Dirname = Normalise(name); }

void TJDirectoryObject::Construct(TJValueList* args)
{
    // With no argument the current folder set by the engine constructor stays.
    if (HasArg(args, 0))
        SetDirname(ArgString(args, 0));
}

const TJMethodTable* TJDirectoryObject::MethodTable() const
{
    // Built once on first use and shared by every Directory object.
    static const TJMethodTable table(kDirectoryMethods, TJObject::MethodTable());
    return &table;
}

const TJPropertyTable* TJDirectoryObject::PublishedProperties() const
{
    static const TJPropertyTable table(kDirectoryProperties, TJObject::PublishedProperties());
    return &table;
}

std::string TJDirectoryObject::ToString(const TJValue*) { return m_Dirname; }

void TJDirectoryObject::Fail(const char* prefix) const { RaiseScriptError(kDirectoryError, prefix + m_Dirname); }

std::string TJDirectoryObject::OsName() const { return Cp932ToUtf8(m_Dirname); }

std::string TJDirectoryObject::WithoutDelimiter() const
{
    std::string name = m_Dirname;
    // The root stays "/": without its delimiter it would name nothing.
    if (name.size() > 1 && name.back() == '/')
        name.pop_back();
    return name;
}

TJStringsObject* TJDirectoryObject::List(TKind kind, const std::string& mask)
{
    auto* list = NewObject<TJStringsObject>(Engine(), true);
    Engine()->KeepAsTemporary(list);
    std::vector<TDirEntry> entries;
    // A failed listing yields an empty list rather than an error.
    if (ListDirectory(OsName(), entries)) {
        for (const TDirEntry& entry : entries) {
            // An entry is kept only when it is not "." or "..", its kind fits (folders for Dirs,
            // everything else for Files) and its name matches the mask.
            if (IsDotEntry(entry.Name) || entry.IsDir != (kind == TKind::Dirs) || !MatchesMask(entry.Name, mask))
                continue;
            // m_Dirname ends in "/", so plain concatenation gives a full path, e.g.
            // "/home/u/data/" + "a.txt".
            list->OwnLines().Add(m_Dirname + Utf8ToCp932(entry.Name));
        }
    }
    return list;
}

bool TJDirectoryObject::GetFiles(TJValue& value)
{
    value.SetObject(List(TKind::Files, kDefaultMask));
    return true;
}

bool TJDirectoryObject::GetDirectories(TJValue& value)
{
    value.SetObject(List(TKind::Dirs, kDefaultMask));
    return true;
}

void TJDirectoryObject::M_make(TJValueList*, TJValue& result)
{
    if (!MakeDirectories(OsName()))
        Fail(kMakeError);
    result.SetBool(true);
}

void TJDirectoryObject::M_remove(TJValueList*, TJValue& result)
{
    if (!RemoveDirectoryAt(OsName()))
        Fail(kRemoveError);
    result.SetBool(true);
}

void TJDirectoryObject::M_renameTo(TJValueList* args, TJValue& result)
{
    if (!HasArg(args, 0))
        Fail(kRenameError);
    std::string target = Normalise(ArgString(args, 0));
    // Fails when the target normalises to "", when the folder does not exist or when the move
    // fails; the argument check above comes before any resolving.
    if (target.empty() || !DirectoryExists(OsName()) || !MovePath(OsName(), Cp932ToUtf8(target)))
        Fail(kRenameError);
    // Only a successful move makes the object name the new folder; any failure keeps the old name.
    m_Dirname = target;
    result.SetBool(true);
}

void TJDirectoryObject::M_clear(TJValueList* args, TJValue& result)
{
    // Without an argument entries go to the trash; passing false deletes them outright.
    bool to_trash = !HasArg(args, 0) || ArgBool(args, 0);
    std::vector<TDirEntry> entries;
    if (DirectoryExists(OsName()) && ListDirectory(OsName(), entries)) {
        // base ends with "/", so base + entry name is the entry's full UTF-8 path.
        std::string base = OsName();
        for (const TDirEntry& entry : entries) {
            if (IsDotEntry(entry.Name))
                continue;
            bool done = to_trash ? MoveToTrash(base + entry.Name) : DeleteTree(base + entry.Name);
            // Stops at the first entry that cannot be removed; entries handled before it stay
            // moved or deleted.
            if (!done)
                RaiseScriptError(kDirectoryError, "clear error: " + m_Dirname + Utf8ToCp932(entry.Name));
        }
    }
    // A folder that does not exist is not an error: nothing is cleared and the object is still
    // returned.
    result.SetObject(this);
}

void TJDirectoryObject::FindFirst(TJValueList* args, TKind kind, TJValue& result)
{
    // Any earlier search is dropped, so findFirst... restarts even when the last search was never
    // closed.
    m_Search.clear();
    m_SearchAt = 0;
    m_SearchKind = kind;
    m_SearchActive = true;
    std::string mask = ArgString(args, 0, kDefaultMask);
    std::vector<TDirEntry> entries;
    if (ListDirectory(OsName(), entries)) {
        // The snapshot keeps every entry matching the mask, of any kind and "." and ".." included;
        // kinds are filtered in FindNext, and later changes to the folder are not seen.
        for (TDirEntry& entry : entries)
            if (MatchesMask(entry.Name, mask))
                m_Search.push_back(std::move(entry));
    }
    // The first result goes through the same path as later ones, so findFirst... returns the first
    // entry of its kind, or null.
    FindNext(kind, kFindNextError, result);
}

bool TJDirectoryObject::OfKind(const TDirEntry& entry, TKind kind)
{
    // Any fits every entry; Dirs fits folders only and Files fits everything that is not a folder.
    return kind == TKind::Any || (kind == TKind::Dirs) == entry.IsDir;
}

void TJDirectoryObject::FindNext(TKind kind, const char* error, TJValue& result)
{
    // findNext... before any findFirst... or after findClose raises, with the prefix of the method
    // called.
    if (!m_SearchActive)
        Fail(error);
    // m_SearchAt moves past every entry examined, skipped ones included, so each entry is returned
    // at most once.
    while (m_SearchAt < m_Search.size()) {
        const TDirEntry& entry = m_Search[m_SearchAt++];
        // The entry must fit both this call's kind and the search's starting kind; after
        // findFirstFile, findNextDir finds nothing, since no entry is both.
        if (OfKind(entry, kind) && OfKind(entry, m_SearchKind)) {
            result.SetString(Utf8ToCp932(entry.Name));
            return;
        }
    }
    // Null marks the end; the search stays active, so further calls keep returning null.
    result.SetNull();
}

void TJDirectoryObject::M_findFirst(TJValueList* args, TJValue& result) { FindFirst(args, TKind::Any, result); }

void TJDirectoryObject::M_findFirstFile(TJValueList* args, TJValue& result) { FindFirst(args, TKind::Files, result); }

void TJDirectoryObject::M_findFirstDir(TJValueList* args, TJValue& result) { FindFirst(args, TKind::Dirs, result); }

void TJDirectoryObject::M_findNext(TJValueList*, TJValue& result) { FindNext(TKind::Any, kFindNextError, result); }

void TJDirectoryObject::M_findNextFile(TJValueList*, TJValue& result)
{
    FindNext(TKind::Files, kFindNextFileError, result);
}

void TJDirectoryObject::M_findNextDir(TJValueList*, TJValue& result)
{
    FindNext(TKind::Dirs, kFindNextDirError, result);
}

void TJDirectoryObject::M_findClose(TJValueList*, TJValue& result)
{
    m_Search.clear();
    m_SearchAt = 0;
    // From here findNext... raises until a new findFirst... starts a search.
    m_SearchActive = false;
    result.SetUndefined();
}

void TJDirectoryObject::M_findFiles(TJValueList* args, TJValue& result)
{
    // Files only, matched by the mask argument or "*.*"; unlike the search methods, "." and ".."
    // are never returned.
    result.SetObject(List(TKind::Files, ArgString(args, 0, kDefaultMask)));
}

void TJDirectoryObject::M_exists(TJValueList*, TJValue& result) { result.SetBool(DirectoryExists(OsName())); }

void TJDirectoryObject::M_changeTo(TJValueList*, TJValue& result)
{
    if (!ChangeDirectory(OsName())) {
        // errno is saved straight after the failed call, before building the message can change
        // it.
        int error = errno;
        // Unlike the other failures this raises EPlatformError with the system's error text, not
        // EDirectoryError.
        throw EPlatformError(std::string(strerror(error)) + ": " + m_Dirname);
    }
    result.SetObject(this);
}

void TJDirectoryObject::M_includePathDelimiter(TJValueList*, TJValue& result)
{
    // The stored name already ends with "/"; only the empty name has none, and for it the root "/"
    // is returned.
    result.SetString(m_Dirname.empty() ? std::string("/") : m_Dirname);
}

void TJDirectoryObject::M_excludePathDelimiter(TJValueList*, TJValue& result) { result.SetString(WithoutDelimiter()); }

// No expansion happens here: the stored name is already a full path.
void TJDirectoryObject::M_expandUNCFilename(TJValueList*, TJValue& result) { result.SetString(m_Dirname); }
