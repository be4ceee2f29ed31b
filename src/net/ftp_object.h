// ftp_object.h - the script classes "FTP" and "FileProperty".
//
// An FTP object owns one TgFTP and forwards its methods to it. Besides the socket events it fires "onSuccess"
// when a command ends normally (with the command's kind name, "cmdDownload" say) and "onFailure" when one fails,
// with a Boolean object the handler may set true to swallow the failure, and the kind name. Every client failure
// becomes the script error "ESocketError" naming the method ("FTP.download error").
//
// `command(text)` sends one command line and reads its reply, giving the reply's last line whatever its code, so
// a script sees "550 ..." as text instead of an error; `login` and `command` fail with "FTP.login error" and
// "FTP.command error".
//
// `maxFindDepth` (32 at first) is how many folders below its start a recursive `findFiles` goes; a deeper tree fails
// the search with "FTP.findFiles error" rather than running on as long as a server keeps inventing folders.
// Listings never hold names that are ".", ".." or contain "/" (see ftp_listing.h).
//
// A FileProperty is one entry of a listing: name, size, type, date and permission value, and its listing line.
#pragma once

#include <memory>
#include <string>

#include "core/object.h"
#include "net/client/ftp_client.h"
#include "net/socket_objects.h"

class TJFtpFilePropertyObject : public TJObject
{
public:
    explicit TJFtpFilePropertyObject(TJBaseEngine* engine);

    TFTPFileProperty& Record() { return m_Record; }

    std::string GetName() const { return m_Record.Name; }
    double GetSize() const { return static_cast<double>(m_Record.Size); }
    std::string GetFileType() const;
    bool GetLastModified(TJValue& value);
    int32_t GetAttribute() const { return m_Record.PermissionValue(); }

    const TJPropertyTable* PublishedProperties() const override;
    std::string ToString(const TJValue* arg) override;

private:
    TFTPFileProperty m_Record;
};

class TJFtpObject : public TJBaseSocketObject
{
public:
    explicit TJFtpObject(TJBaseEngine* engine);
    ~TJFtpObject() override;

    // ---- Properties ----
    std::string GetHost() const { return m_Ftp->Host; }
    void SetHost(const std::string& host) { m_Ftp->Host = host; }
    int32_t GetPort() const { return m_Ftp->Port; }
    void SetPort(int32_t port) { m_Ftp->Port = static_cast<uint16_t>(port); }
    std::string GetUserId() const { return m_Ftp->UserId; }
    void SetUserId(const std::string& user) { m_Ftp->UserId = user; }
    std::string GetPassword() const { return m_Ftp->Password; }
    void SetPassword(const std::string& password) { m_Ftp->Password = password; }
    bool GetPassiveMode() const { return m_Ftp->PassiveMode; }
    void SetPassiveMode(bool passive) { m_Ftp->PassiveMode = passive; }
    std::string GetProxy() const { return m_Ftp->Proxy; }
    void SetProxy(const std::string& proxy) { m_Ftp->Proxy = proxy; }
    std::string GetCurrentDir() const { return m_Ftp->CurrentDir; }
    int32_t GetMaxFindDepth() const { return m_Ftp->MaxFindDepth; }
    void SetMaxFindDepth(int32_t depth) { m_Ftp->MaxFindDepth = depth < 0 ? 0 : depth; }
    int32_t GetLength() override { return 0; }

    // ---- Object behaviour ----
    void Construct(TJValueList* args) override;
    const TJMethodTable* MethodTable() const override;
    const TJPropertyTable* PublishedProperties() const override;
    void RegisterMembers() override;

    // ---- Script methods ----
    void M_connect(TJValueList* args, TJValue& result);
    void M_login(TJValueList* args, TJValue& result);
    void M_disconnect(TJValueList* args, TJValue& result);
    void M_abort(TJValueList* args, TJValue& result);
    void M_changeDir(TJValueList* args, TJValue& result);
    void M_makeDir(TJValueList* args, TJValue& result);
    void M_removeDir(TJValueList* args, TJValue& result);
    void M_delete(TJValueList* args, TJValue& result);
    void M_rename(TJValueList* args, TJValue& result);
    void M_download(TJValueList* args, TJValue& result);
    void M_downloadRestore(TJValueList* args, TJValue& result);
    void M_upload(TJValueList* args, TJValue& result);
    void M_uploadAppend(TJValueList* args, TJValue& result);
    void M_uploadRestore(TJValueList* args, TJValue& result);
    void M_uploadUnique(TJValueList* args, TJValue& result);
    void M_list(TJValueList* args, TJValue& result);
    void M_nlist(TJValueList* args, TJValue& result);
    void M_printWorkDir(TJValueList* args, TJValue& result);
    void M_findFiles(TJValueList* args, TJValue& result);
    void M_type(TJValueList* args, TJValue& result);
    void M_reinitialize(TJValueList* args, TJValue& result);
    void M_command(TJValueList* args, TJValue& result);

private:
    // A new Array of FileProperty objects, one per entry of the client's directory list.
    TJObject* ListArray();
    std::unique_ptr<TgFTP> m_Ftp;
};
