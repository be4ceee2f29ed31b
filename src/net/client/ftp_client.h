// ftp_client.h - TgFTP, the FTP client: login, commands, transfers in passive and active mode, listings.
//
// The inherited socket is the control connection; DataHandle is the data connection of the one transfer that may
// run at a time (Busy), opened per transfer and closed when it ends, whatever happened.
//
// Command frame. Every command traces a start line, refuses to start while a transfer runs (EProtocolBusy), sends
// its command(s), reads each reply, and on success traces an end line and calls OnCommandDone(kind). A failure
// traces the command's error line, calls OnCommandFailed(kind) when the server answered with an error, then
// OnFtpError(ignore, kind); unless that answers ignore, the exception goes on to the caller.
//
// Listings. An entry whose name is "." or ".." or holds "/" is refused (ftp_listing.h) and traced; a listing of
// more than kMaxListingBytes fails.
//
// Replies. A reply is one line "ddd text" or a multi-line reply ending at the line that repeats its code with a
// blank; a code of 400 and above raises EProtocolError "ftp". A reply that never ends (more than kMaxReplyLines
// lines, or a line longer than kMaxFtpLine bytes), a reply cut off by the end of the data (code 999) and a silent
// server (the socket time-out) all fail instead of waiting or growing without end.
//
// Data connections. Passive mode connects to the port the PASV reply names, always at the control connection's
// peer address: an address in the reply that points elsewhere is not followed. Active mode listens on a random
// port from 10000 to 59999, sends PORT, and accepts the server's connection only from the control connection's
// peer address, within the time-out; other peers are turned away.
//
// Commands never carry line breaks: a name or argument holding CR or LF is refused (ELocalError) before anything
// is sent, so a file name cannot smuggle a second command onto the control connection.
//
// Local file names are the engine's (CP932); they are converted when a file is opened.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "net/client/ftp_listing.h"
#include "net/client/socket_core.h"

class TSafeFileStream;

// ORDER: the values are the command kinds scripts see by name (FtpCommandName).
enum TFTPCmdType : uint8_t {
    cmdChangeDir, cmdMakeDir, cmdDelete, cmdRemoveDir, cmdList, cmdRename, cmdUpRestore, cmdDownRestore,
    cmdDownload, cmdUpload, cmdAppend, cmdReInit, cmdAllocate, cmdNList, cmdDoCommand, cmdCurrentDir, cmdAbort,
    cmdMode, cmdSIZE
};

// "cmdChangeDir" .. "cmdSIZE".
const char* FtpCommandName(TFTPCmdType kind);

inline constexpr size_t kMaxFtpLine = 65536;
// The most listing text one LIST or NLST may bring: a listing that never ends fails instead of filling memory.
inline constexpr size_t kMaxListingBytes = 32 * 1024 * 1024;
// How many folders below its start a recursive FindFiles goes by default.
inline constexpr int32_t kDefaultFindDepth = 32;

class TgFTP : public TgSocket
{
public:
    explicit TgFTP(int32_t buffer_size = 65536);
    ~TgFTP() override;

    bool ParseListing = true;
    std::string UserId = "anonymous";
    std::string Password;
    std::string CurrentDir;
    TFTPDirectoryList DirectoryList;
    int DataHandle = -1;
    uint16_t DataPort = 20;
    bool Busy = false;
    uint8_t TransferType = 3;
    bool Resuming = false;
    bool DataEofFlag = false;
    bool PassiveMode = false;

    std::function<void(bool& retry)> OnAuthFailed;
    std::function<void(bool& retry)> OnNeedUser;
    std::function<void(TgFTP&)> OnTransferStart;
    std::function<void(TgFTP&)> OnTransferEnd;
    std::function<void(TFTPCmdType)> OnCommandDone;
    std::function<void(TFTPCmdType)> OnCommandFailed;
    std::function<void(const std::string& line)> OnListLine;
    std::function<void(bool& ignore, TFTPCmdType)> OnFtpError;

    // Login (connecting first when not connected) and logout.
    void Connect() override;
    void Disconnect() override;
    // ABOR and its reply (two replies when the first is an error, as servers answer a cut transfer).
    void Abort();
    // Masks the password of a PASS command in the trace; refuses commands holding line breaks.
    void SendCommand(const std::string& command, bool already_sent = false);
    void ReadReply();

    void ChangeDir(const std::string& dir);
    void MakeDir(const std::string& dir);
    void Delete(const std::string& name);
    void RemoveDir(const std::string& dir);
    void Rename(const std::string& from, const std::string& to);
    void Reinitialize();
    // 0 ASCII ("TYPE A"), 2 EBCDIC ("TYPE B"), any other image ("TYPE I").
    void SetType(uint8_t type);
    void List();
    void NameList();
    void PrintWorkDir();
    void Download(const std::string& remote, const std::string& local_file);
    void DownloadRestore(const std::string& remote, const std::string& local_file);
    void Upload(const std::string& local_file, const std::string& remote);
    void UploadAppend(const std::string& local_file, const std::string& remote);
    void UploadRestore(const std::string& local_file, const std::string& remote, int64_t position);
    void UploadUnique(const std::string& local_file);
    // Size, name, type and date of a remote file from its listing, else from SIZE; never fails.
    void FileInfo(const std::string& name, TFTPFileProperty& property);
    // Paths (current directory + name) of the files under dir whose names match the mask, optionally in every
    // subdirectory. A recursive search goes at most MaxFindDepth folders below dir (deeper subfolders fail the
    // search with ELocalError instead of letting a server lead it down an endless tree) and never enters a folder
    // the server names as one already on the way down (a loop); "." and ".." are never listed.
    void FindFiles(const std::string& dir, const std::string& mask, bool recursive, std::vector<std::string>& result);
    int32_t MaxFindDepth = kDefaultFindDepth;

    // The transfers under the commands.
    void Retrieve(const std::string& remote, const std::string& local_file, bool resume, uint8_t type, bool passive);
    void Store(const std::string& remote, TSafeFileStream& stream, bool passive, uint8_t type, bool append,
               int64_t position);
    void ListInto(const std::string& command, TFTPDirectoryList& list, bool passive);
    // Passive: the connected data handle. Active: the listening handle, whose connection AcceptData takes.
    int OpenDataConnection(bool passive);

private:
    template <class TBody>
    void CommandFrame(TFTPCmdType kind, const std::string& start, const char* error_line, const char* end_line,
                      TBody body);
    void UploadFrame(TFTPCmdType kind, const std::string& local_file, const std::function<void(TSafeFileStream&)>& store);
    // Waits for the server's data connection on the listening handle and takes it into DataHandle.
    void AcceptData(int& listening);
    void ReadReplyLine(std::string& line);
    void AskWorkDir();
    // FindFiles below the folders in above (the way down, as the server names them).
    void FindFilesIn(const std::string& dir, const std::string& mask, bool recursive,
                     std::vector<std::string>& result, std::vector<std::string>& above);
    bool CommandDenied(TFTPCmdType kind);
    std::string QuotedDir() const;
};
