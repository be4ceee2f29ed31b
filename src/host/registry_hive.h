// registry_hive.h - TRegistryHive, the registry's key/value model over the hive file (platform/hive.h).
//
// A key is a path of names separated by "\" below the current user's root ("Software\Vendor\App"); empty names
// are dropped, so "\a\\b\" is "a\b", and "" is the root itself. Each key that holds values, or was created, is one
// section of the hive file named by its full path; a key exists when its own section or any section below it
// exists, so the keys between the root and a created key exist too, as in the registry. Values are strings.
// Names compare without regard to ASCII letter case.
//
// The engine's texts are CP932; the file is UTF-8. Names and values are stored with the bytes the INI format
// cannot hold as it is ("%", control characters, "=", "[", "]", ";", quotes, blanks at either end) written as
// "%XX", so any text survives the round trip: a value holding line breaks, a name holding "=".
//
// Every call reads the file anew (under a shared lock) or changes it in one locked read-modify-write: two
// processes that write at once lose nothing. A call that cannot read or write the file raises EPlatformError
// with the reason.
#pragma once

#include <string>
#include <vector>

class TRegistryHive
{
public:
    // The hive at the given file (UTF-8 path); the default is the user's hive.
    explicit TRegistryHive(std::string file);
    TRegistryHive();

    const std::string& File() const { return m_File; }

    // Creates the key (and so the keys above it).
    void CreateKey(const std::string& key);
    bool KeyExists(const std::string& key) const;
    // The value name of key: true and value set when present.
    bool ReadValue(const std::string& key, const std::string& name, std::string& value) const;
    // Writes the value, creating the key when needed.
    void WriteValue(const std::string& key, const std::string& name, const std::string& value);
    // Removes the value; false when there was none.
    bool DeleteValue(const std::string& key, const std::string& name);
    // Removes the key and every key below it; false when it did not exist. The root cannot be removed.
    bool DeleteTree(const std::string& key);
    // The key's value names in file order; false when the key does not exist.
    bool ValueNames(const std::string& key, std::vector<std::string>& names) const;
    // The names of the keys directly below key, in file order; false when the key does not exist.
    bool SubkeyNames(const std::string& key, std::vector<std::string>& names) const;

    // "a\\b\" -> "a\b": the key path as stored (CP932 in, CP932 out).
    static std::string NormalKey(const std::string& key);
    // Joins a key and a subkey path.
    static std::string JoinKey(const std::string& key, const std::string& sub);

private:
    std::string m_File;
};
