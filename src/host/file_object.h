// file_object.h - TJFileObject, the script class "File": a named file with byte-level reading and writing, path
// operations and file operations.
//
// The object keeps the name as the script gave it (a CP932 text, never expanded) and one TSafeFileStream, owned.
// Nothing is opened until open(); the name may change while a file is open without affecting it. File content is
// bytes: nothing is converted on the way in or out. The name crosses into the OS as UTF-8.
//
// Path helpers work on "/" paths: the name part follows the last "/", the extension starts at the last "." of the
// name part, and there are no drives ("" for extractDrive).
//
// Every failure is an EFileError whose message is the operation's prefix and the file name. A write that the OS
// takes only in part (a full disk) is such a failure: the count of bytes written is never silently short.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/object.h"
#include "platform/files.h"

class TJFileObject : public TJObject
{
public:
    explicit TJFileObject(TJBaseEngine* engine);

    const std::string& GetFilename() const { return m_Filename; }
    void SetFilename(const std::string& name) { m_Filename = name; }
    int64_t GetFileLength();
    bool GetLastModified(TJValue& value);

    // ---- Object behaviour ----
    void Construct(TJValueList* args) override;
    const TJMethodTable* MethodTable() const override;
    const TJPropertyTable* PublishedProperties() const override;
    std::string ToString(const TJValue* arg) override;

    // ---- Script methods ----
    void M_open(TJValueList* args, TJValue& result);
    void M_close(TJValueList* args, TJValue& result);
    void M_isOpened(TJValueList* args, TJValue& result);
    void M_flush(TJValueList* args, TJValue& result);
    void M_read(TJValueList* args, TJValue& result);
    void M_readln(TJValueList* args, TJValue& result);
    void M_write(TJValueList* args, TJValue& result);
    void M_writeln(TJValueList* args, TJValue& result);
    void M_eof(TJValueList* args, TJValue& result);
    void M_seek(TJValueList* args, TJValue& result);
    void M_exists(TJValueList* args, TJValue& result);
    void M_remove(TJValueList* args, TJValue& result);
    void M_renameTo(TJValueList* args, TJValue& result);
    void M_copyTo(TJValueList* args, TJValue& result);
    void M_canRead(TJValueList* args, TJValue& result);
    void M_canWrite(TJValueList* args, TJValue& result);
    void M_extractName(TJValueList* args, TJValue& result);
    void M_extractPath(TJValueList* args, TJValue& result);
    void M_extractDir(TJValueList* args, TJValue& result);
    void M_extractDrive(TJValueList* args, TJValue& result);
    void M_extractExt(TJValueList* args, TJValue& result);
    void M_changeExt(TJValueList* args, TJValue& result);
    void M_expandUNCFilename(TJValueList* args, TJValue& result);
    void M_extractShortPathName(TJValueList* args, TJValue& result);

private:
    [[noreturn]] void Fail(const char* prefix) const;
    // The name as the OS takes it.
    std::string OsName() const;
    // Writes every byte at the current position; raises "write error" when the OS takes fewer.
    int64_t WriteBytes(std::string_view bytes);

    std::string m_Filename;
    TSafeFileStream m_Stream;
};

// Path helpers on "/" paths, shared with Directory and tested alone.
namespace FilePath {
std::string ExtractName(std::string_view path);
std::string ExtractPath(std::string_view path);
std::string ExtractDir(std::string_view path);
std::string ExtractExt(std::string_view path);
std::string ChangeExt(std::string_view path, std::string_view ext);
} // namespace FilePath
