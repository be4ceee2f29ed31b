// directory_object.h - TJDirectoryObject, the script class "Directory": a named folder with enumeration, creation
// and removal.
//
// The folder's name is always a full path with a trailing "/": whatever is assigned is made absolute (relative to
// the current folder at that moment), normalised ("." and ".." resolved) and given the "/". Only an empty name
// stays empty; it names no folder. Names are CP932 texts inside the engine and UTF-8 for the OS.
//
// A search (findFirst..., findNext...) takes a snapshot of the folder's entries matching its mask when it starts
// and walks it; the kind asked for at the start (any entry, files, folders) holds for the whole search. Listings
// (files, directories, findFiles) are new Strings objects of full paths in the order the OS lists the entries;
// a folder that does not exist lists nothing. Failures are EDirectoryError with the operation's prefix and the name.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/object.h"
#include "platform/files.h"

class TJStringsObject;

class TJDirectoryObject : public TJObject
{
public:
    explicit TJDirectoryObject(TJBaseEngine* engine);

    const std::string& GetDirname() const { return m_Dirname; }
    void SetDirname(const std::string& name);
    bool GetFiles(TJValue& value);
    bool GetDirectories(TJValue& value);

    // The folder name as given normalised: full, with a trailing "/" ("" stays "").
    static std::string Normalise(const std::string& name);

    // ---- Object behaviour ----
    void Construct(TJValueList* args) override;
    const TJMethodTable* MethodTable() const override;
    const TJPropertyTable* PublishedProperties() const override;
    std::string ToString(const TJValue* arg) override;

    // ---- Script methods ----
    void M_make(TJValueList* args, TJValue& result);
    void M_remove(TJValueList* args, TJValue& result);
    void M_renameTo(TJValueList* args, TJValue& result);
    void M_clear(TJValueList* args, TJValue& result);
    void M_findFirst(TJValueList* args, TJValue& result);
    void M_findFirstFile(TJValueList* args, TJValue& result);
    void M_findFirstDir(TJValueList* args, TJValue& result);
    void M_findNext(TJValueList* args, TJValue& result);
    void M_findNextFile(TJValueList* args, TJValue& result);
    void M_findNextDir(TJValueList* args, TJValue& result);
    void M_findClose(TJValueList* args, TJValue& result);
    void M_findFiles(TJValueList* args, TJValue& result);
    void M_exists(TJValueList* args, TJValue& result);
    void M_changeTo(TJValueList* args, TJValue& result);
    void M_includePathDelimiter(TJValueList* args, TJValue& result);
    void M_excludePathDelimiter(TJValueList* args, TJValue& result);
    void M_expandUNCFilename(TJValueList* args, TJValue& result);

private:
    enum class TKind { Any, Files, Dirs };

    static bool OfKind(const TDirEntry& entry, TKind kind);
    [[noreturn]] void Fail(const char* prefix) const;
    std::string OsName() const;
    std::string WithoutDelimiter() const;
    // Starts a search; the first entry's name, or null.
    void FindFirst(TJValueList* args, TKind kind, TJValue& result);
    // The next entry of the search that is of the kind, or null.
    void FindNext(TKind kind, const char* error, TJValue& result);
    // A new Strings object with the full paths of the entries of the kind matching the mask.
    TJStringsObject* List(TKind kind, const std::string& mask);

    std::string m_Dirname;
    std::vector<TDirEntry> m_Search;
    size_t m_SearchAt = 0;
    TKind m_SearchKind = TKind::Any;
    bool m_SearchActive = false;
};
