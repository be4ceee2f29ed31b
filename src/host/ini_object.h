// ini_object.h - the script classes "Ini" (an INI file held in memory) and "RegIni" (the same methods on a key of
// the registry stand-in).
//
// TJCustomIniObject carries the method set both share (read, write, deleteKey, eraseSection, readSection,
// readSections, sectionExists) and their argument checks and messages; the two classes give the storage. Every
// message ends with the object's name: the file name of an Ini, the key path of a RegIni.
//
// Ini reads its file once when created (a missing file is an empty INI) and changes only its memory until update
// writes the whole text back, atomically: the file is replaced, never left half written. A section, key or value
// the INI format cannot hold (line breaks, a key holding "=", see util/ini_text.h) is refused with the method's
// error instead of corrupting the file.
//
// RegIni works on the hive directly: every call reads or changes the file (host/registry_hive.h). A section is a
// subkey of the opened key, a key a string value in it.
#pragma once

#include <string>
#include <vector>

#include "core/object.h"
#include "host/registry_hive.h"
#include "util/ini_text.h"

class TJStringsObject;

class TJCustomIniObject : public TJObject
{
public:
    explicit TJCustomIniObject(TJBaseEngine* engine);

    const TJMethodTable* MethodTable() const override;

    // ---- Script methods ----
    void M_read(TJValueList* args, TJValue& result);
    void M_write(TJValueList* args, TJValue& result);
    void M_deleteKey(TJValueList* args, TJValue& result);
    void M_eraseSection(TJValueList* args, TJValue& result);
    void M_readSection(TJValueList* args, TJValue& result);
    void M_readSections(TJValueList* args, TJValue& result);
    void M_sectionExists(TJValueList* args, TJValue& result);

protected:
    // Raises EIniError with the text followed by ErrorName().
    [[noreturn]] void Fail(const char* text) const;
    // What the messages name: the file name or the key path.
    virtual std::string ErrorName() const = 0;

    virtual bool DoRead(const std::string& section, const std::string& key, std::string& value) = 0;
    // False when the storage cannot hold the names or the value.
    virtual bool DoWrite(const std::string& section, const std::string& key, const std::string& value) = 0;
    virtual void DoDeleteKey(const std::string& section, const std::string& key) = 0;
    // False on failure.
    virtual bool DoEraseSection(const std::string& section) = 0;
    virtual bool DoReadSection(const std::string& section, std::vector<std::string>& names) = 0;
    virtual bool DoReadSections(std::vector<std::string>& names) = 0;
    virtual bool DoSectionExists(const std::string& section) = 0;

private:
    TJStringsObject* NewList(const std::vector<std::string>& lines);
};

class TJIniObject : public TJCustomIniObject
{
public:
    explicit TJIniObject(TJBaseEngine* engine);

    void Construct(TJValueList* args) override;
    const TJMethodTable* MethodTable() const override;
    const TJPropertyTable* PublishedProperties() const override;

    const std::string& GetFilename() const { return m_Filename; }

    void M_update(TJValueList* args, TJValue& result);

protected:
    std::string ErrorName() const override { return m_Filename; }
    bool DoRead(const std::string& section, const std::string& key, std::string& value) override;
    bool DoWrite(const std::string& section, const std::string& key, const std::string& value) override;
    void DoDeleteKey(const std::string& section, const std::string& key) override;
    bool DoEraseSection(const std::string& section) override;
    bool DoReadSection(const std::string& section, std::vector<std::string>& names) override;
    bool DoReadSections(std::vector<std::string>& names) override;
    bool DoSectionExists(const std::string& section) override;

private:
    std::string m_Filename; // as given (CP932)
    TIniText m_Text;
};

class TJRegIniObject : public TJCustomIniObject
{
public:
    explicit TJRegIniObject(TJBaseEngine* engine);

    void Construct(TJValueList* args) override;
    const TJPropertyTable* PublishedProperties() const override;

    const std::string& GetKey() const { return m_Key; }
    std::string GetRootKey() const { return "HKEY_CURRENT_USER"; }

protected:
    std::string ErrorName() const override { return m_Key; }
    bool DoRead(const std::string& section, const std::string& key, std::string& value) override;
    bool DoWrite(const std::string& section, const std::string& key, const std::string& value) override;
    void DoDeleteKey(const std::string& section, const std::string& key) override;
    bool DoEraseSection(const std::string& section) override;
    bool DoReadSection(const std::string& section, std::vector<std::string>& names) override;
    bool DoReadSections(std::vector<std::string>& names) override;
    bool DoSectionExists(const std::string& section) override;

private:
    std::string Subkey(const std::string& section) const { return TRegistryHive::JoinKey(m_Key, section); }

    std::string m_Key; // as given (CP932)
    TRegistryHive m_Hive;
};
