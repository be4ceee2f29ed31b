// ftp_client.cpp - TgFTP: login, the command frame, data connections, transfers and listings.
#include "net/client/ftp_client.h"

#include <algorithm>
#include <utility>

#include "net/client/protocol_lines.h"
#include "platform/files.h"
#include "platform/socket.h"

namespace {

// Returns the text that CodePageText gives for a UTF-8 literal. Every trace message below is
// passed through here before it reaches Trace; the exception texts further down are not.
const std::string& Ja(const char* utf8) { return CodePageText(utf8); }

// Trace texts: the "nfo>" prefix marks a progress line and "err>" a failure line. They stay UTF-8
// literals and are converted through Ja only where they are used.
constexpr const char* kLogin = "nfo>loginします";
constexpr const char* kNoUser = "err>useridがありません";
constexpr const char* kLoginFailed = "err>login失敗しました";
constexpr const char* kLogout = "nfo>logoutします";
constexpr const char* kAbortStart = "nfo>abortを開始します";
constexpr const char* kAbortEnd = "nfo>abort終了しました";
constexpr const char* kAbortFailed = "err>ABORコマンドを失敗しました";
constexpr const char* kPasvFailed = "err>PASVコマンドを失敗しました";
constexpr const char* kPortFailed = "err>PORTコマンドを失敗しました";
constexpr const char* kDataFailed = "err>data socketの作成に失敗しました";
constexpr const char* kForeignPeer = "err>control connection以外からのdata connectionを拒否しました";
constexpr const char* kPasvElsewhere = "nfo>PASVのアドレスの代わりにcontrol connectionのアドレスを使います";

// Texts named Start/Tail/Middle are pieces that get a path spliced between them. ChangeDir, for
// example, traces kChangeDirStart + dir + kChangeDirStartTail.
constexpr const char* kChangeDirStart = "nfo>currentdirを";
constexpr const char* kChangeDirStartTail = "に変更します";
constexpr const char* kChangeDirFailed = "err>CWDコマンドを失敗しました";
constexpr const char* kChangeDirEnd = "nfo>change dir終了しました";
constexpr const char* kCreateTail = "を作成します";
constexpr const char* kMakeDirFailed = "err>MKDコマンドを失敗しました";
constexpr const char* kMakeDirEnd = "nfo>make directory終了しました";
constexpr const char* kDeleteTail = "を削除します";
constexpr const char* kDeleteFailed = "err>DELEコマンドを失敗しました";
constexpr const char* kDeleteEnd = "nfo>delete終了しました";
constexpr const char* kRemoveDirFailed = "err>RMDコマンドを失敗しました";
constexpr const char* kRemoveDirEnd = "nfo>remove directory終了しました";
constexpr const char* kRenameMiddle = "を";
constexpr const char* kRenameTail = "に変更します";
constexpr const char* kRenameFailed = "err>renameを失敗しました";
constexpr const char* kRenameEnd = "nfo>rename終了しました";
constexpr const char* kReinitStart = "nfo>接続を初期化します";
constexpr const char* kReinitFailed = "err>REINコマンドを失敗しました";
constexpr const char* kReinitEnd = "nfo>reinitialize終了しました";
constexpr const char* kTypeStart = "nfo>file modeを変更します";
constexpr const char* kTypeFailed = "err>TYPEコマンドを失敗しました";
constexpr const char* kTypeEnd = "nfo>file mode終了しました";
constexpr const char* kListStart = "nfo>listを取得します";
constexpr const char* kListFailed = "err>LISTコマンドを失敗しました";
constexpr const char* kNListFailed = "err>NLSTコマンドを失敗しました";
constexpr const char* kListEnd = "nfo>list取得終了しました";
constexpr const char* kPwdFailed = "err>PWDコマンドを失敗しました";
constexpr const char* kDownloadTail = "のdownloadを開始します";
constexpr const char* kDownloadFailed = "err>download失敗しました";
constexpr const char* kDownRestoreFailed = "err>downloadを失敗しました";
constexpr const char* kDownloadEnd = "nfo>download終了しました";
constexpr const char* kUploadTail = "のuploadを開始します";
constexpr const char* kUploadFailed = "err>upload失敗しました";
constexpr const char* kUploadEnd = "nfo>upload終了しました";
constexpr const char* kRefusedName = "nfo>安全でない名前のentryを除外しました: ";
constexpr const char* kLoopSkipped = "nfo>上位のdirectoryに戻るため入りません: ";

// Texts for ELocalError, used as they stand. kFileOpenFailed and kTreeTooDeep get the offending
// path appended.
constexpr const char* kUploadNotFound = "upload file not found";
constexpr const char* kLineBreakInCommand = "line break in command";
constexpr const char* kReplyTooLong = "reply too long";
constexpr const char* kFileOpenFailed = "cannot open file ";
constexpr const char* kTreeTooDeep = "directory tree deeper than the limit: ";
constexpr const char* kListingTooLarge = "listing too large";

// A foreign peer may knock this often on the listening port before active mode gives up.
constexpr int kMaxForeignPeers = 8;

// FtpCommandName returns the entry at the index equal to the kind's value, so the order of this
// list decides which name each TFTPCmdType gets.
const char* const kCommandNames[] = {
    "cmdChangeDir", "cmdMakeDir",  "cmdDelete",  "cmdRemoveDir", "cmdList",     "cmdRename",    "cmdUpRestore",
    "cmdDownRestore", "cmdDownload", "cmdUpload", "cmdAppend",    "cmdReInit",   "cmdAllocate",  "cmdNList",
    "cmdDoCommand", "cmdCurrentDir", "cmdAbort", "cmdMode",      "cmdSIZE",
};

// The same host, whatever the port.
bool SameHost(const TSocketAddress& a, const TSocketAddress& b) { return a.Length > 0 && a.Text() == b.Text(); }

// Keeps what follows the last "/" or "\": "up/dir/a.txt" gives "a.txt". A path with no separator
// comes back whole, and one ending in a separator gives "".
std::string FileNamePart(const std::string& path)
{
    size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

} // namespace

// A kind at or past the 19 listed names gives "" instead of reading past the array.
const char* FtpCommandName(TFTPCmdType kind)
{
    return kind < std::size(kCommandNames) ? kCommandNames[kind] : "";
}

// The control connection defaults to port 21; Connect can override it with a Proxy setting.
TgFTP::TgFTP(int32_t buffer_size) : TgSocket(buffer_size) { Port = 21; }

// OnStatus is dropped before disconnecting. Errors from Disconnect are swallowed because a
// destructor must not throw. The data socket is closed even when the control connection is already
// gone.
TgFTP::~TgFTP()
{
    OnStatus = nullptr;
    try {
        if (Connected)
            Disconnect();
    } catch (...) {
    }
    CloseHandle(DataHandle);
}

// ---- Replies and commands ----

void TgFTP::SendCommand(const std::string& command, bool already_sent)
{
    // A CR or LF inside a name would end this command line and start another on the control
    // connection, so such text is refused with ELocalError before anything is sent.
    if (command.find_first_of("\r\n") != std::string::npos)
        throw ELocalError(kLineBreakInCommand);
    // Only commands starting with "PASS" bypass TgSocket::SendCommand, so the password never
    // reaches the trace. "PASS abc" is 8 characters, giving 3 stars: "cmd>PASS ***".
    if (command.compare(0, 4, "PASS") != 0) {
        TgSocket::SendCommand(command, already_sent);
        return;
    }
    // With already_sent the caller has written the line itself, and only the masked trace is made
    // here.
    if (!already_sent)
        SendLine(command);
    size_t secret = command.size() > 5 ? command.size() - 5 : 0;
    Trace("cmd>PASS " + std::string(secret, '*'), 2);
}

// Reads one control line of at most kMaxFtpLine characters. Without a socket the line stays empty.
// LastResponse keeps the raw line, and empty lines are not traced.
void TgFTP::ReadReplyLine(std::string& line)
{
    line.clear();
    if (Handle >= 0)
        ReadLineOn(Handle, line, kMaxFtpLine);
    LastResponse = line;
    if (!line.empty())
        Trace("res>" + line, 2);
}

// Feeds control lines to TReplyReader until it reports a whole reply. It also stops on an
// over-long reply (text kReplyTooLong) or on an empty line once the socket is closed or at EOF. In
// those two cases the code stays kBadReplyCode. ReplyCode and ReplyText are stored before any
// throw, so a caller that catches EProtocolError can still read them.
void TgFTP::ReadReply()
{
    // Reset first, so that a read which throws leaves 0 rather than the previous reply's code.
    ReplyCode = 0;
    TReplyReader reader;
    std::string line;
    uint32_t code = kBadReplyCode;
    std::string text;
    for (;;) {
        ReadReplyLine(line);
        TReplyReader::TState state = reader.Feed(line);
        if (state == TReplyReader::rsDone) {
            code = reader.Code();
            text = reader.Text();
            break;
        }
        if (state == TReplyReader::rsTooLong) {
            text = kReplyTooLong;
            break;
        }
        // An empty line alone does not end the wait; only an empty line with no more data to come
        // does.
        if (line.empty() && (Handle < 0 || AtEof(Handle))) {
            text = ReplyTextOf(line);
            break;
        }
    }
    ReplyCode = code;
    ReplyText = text;
    if (ReplyCode >= 400) {
        Trace("err>" + std::to_string(ReplyCode) + " " + ReplyText, 2);
        throw EProtocolError("ftp", static_cast<uint16_t>(ReplyCode), ReplyText);
    }
}

// Wraps one user command. It traces the start, refuses with EProtocolBusy while a transfer runs,
// then runs body. On a std::exception it traces error_line, calls OnCommandFailed only for
// EProtocolError, and then either returns quietly (OnFtpError answered ignore, with no end trace
// or OnCommandDone) or rethrows. Exceptions not derived from std::exception pass through
// untouched.
template <class TBody>
void TgFTP::CommandFrame(TFTPCmdType kind, const std::string& start, const char* error_line, const char* end_line,
                         TBody body)
{
    if (!start.empty())
        Trace(start, 1);
    try {
        if (Busy)
            throw EProtocolBusy();
        body();
    } catch (const std::exception& e) {
        Trace(Ja(error_line), 2);
        if (dynamic_cast<const EProtocolError*>(&e) && OnCommandFailed)
            OnCommandFailed(kind);
        if (!CommandDenied(kind))
            return;
        throw;
    }
    if (end_line)
        Trace(Ja(end_line), 1);
    if (OnCommandDone)
        OnCommandDone(kind);
}

// True when the failure goes on to the caller (OnFtpError did not answer ignore).
bool TgFTP::CommandDenied(TFTPCmdType kind)
{
    // ignore starts false, so without an OnFtpError handler every failure goes on to the caller.
    bool ignore = false;
    if (OnFtpError)
        OnFtpError(ignore, kind);
    return !ignore;
}

// Takes the text between the first two double quotes of the reply: a reply naming "/pub" gives
// /pub. Fewer than two quotes gives "".
std::string TgFTP::QuotedDir() const
{
    size_t open = ReplyText.find('"');
    if (open == std::string::npos)
        return "";
    size_t close = ReplyText.find('"', open + 1);
    if (close == std::string::npos)
        return "";
    return ReplyText.substr(open + 1, close - open - 1);
}

// ---- Login and logout ----

void TgFTP::Connect()
{
    // The socket is opened and the greeting read only when not yet connected. Otherwise login runs
    // again on the open connection, judged by whatever ReplyCode is current.
    if (!Connected) {
        // Proxy is "host" or "host:port", with blanks around each part trimmed. The port must be 1
        // to 5 digits and at most 65535, else 21 is used: " gate : 2121 " gives gate:2121, while
        // "gate:99999" gives gate:21. stoul runs only after the digit check.
        if (!Proxy.empty()) {
            size_t colon = Proxy.find(':');
            auto trim = [](std::string text) {
                size_t first = text.find_first_not_of(" \t");
                size_t last = text.find_last_not_of(" \t");
                return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
            };
            std::string host = trim(Proxy.substr(0, colon));
            uint16_t port = 21;
            if (colon != std::string::npos) {
                std::string digits = trim(Proxy.substr(colon + 1));
                if (!digits.empty() && digits.size() <= 5 && digits.find_first_not_of("0123456789") == std::string::npos &&
                    std::stoul(digits) <= 65535)
                    port = static_cast<uint16_t>(std::stoul(digits));
            }
            ConnectHost(host, port);
        } else {
            ConnectHost(Host, Port);
        }
        ReadReply();
    }
    // TransferType 3 is a value that Retrieve, Store and ListInto compare against, so the first
    // transfer of type 0, 1 or 2 after login always sends a TYPE command. The data state is reset
    // before USER.
    TransferType = 3;
    Busy = false;
    Resuming = false;
    CloseHandle(DataHandle);
    DataPort = 20;
    DirectoryList.Clear();
    Trace(Ja(kLogin), 1);

    // At most two attempts. With no UserId, OnNeedUser is asked once, on the first attempt, and
    // must both set retry and fill UserId; otherwise AuthenticationNeeded is thrown.
    for (int attempt = 1;; ++attempt) {
        if (UserId.empty()) {
            bool retry = false;
            if (OnNeedUser && attempt == 1)
                OnNeedUser(retry);
            if (!retry || attempt >= 2 || UserId.empty()) {
                Trace(Ja(kNoUser), 2);
                throw EProtocolError("AuthenticationNeeded", static_cast<uint16_t>(ReplyCode), ReplyText);
            }
        }
        try {
            // The greeting opens the first attempt; a retry starts over with USER whatever the last reply was.
            if (attempt == 1 && ReplyCode != 220) {
                Trace(Ja(kLoginFailed), 2);
                throw EProtocolError("ftp login failed", static_cast<uint16_t>(ReplyCode), ReplyText);
            }
            // Through a proxy the target Host is named after "@". Reply 331 asks for PASS and 230
            // means logged in. Codes of 400 and above throw inside ReadReply, and any other code
            // counts as a failed login.
            SendCommand("USER " + UserId + (Proxy.empty() ? "" : "@" + Host));
            ReadReply();
            if (ReplyCode == 331) {
                SendCommand("PASS " + Password);
                ReadReply();
            }
            if (ReplyCode == 230)
                return;
            Trace(Ja(kLoginFailed), 2);
            throw EProtocolError("ftp login failed", static_cast<uint16_t>(ReplyCode), ReplyText);
        } catch (const EgSocket&) {
            bool retry = false;
            if (OnAuthFailed)
                OnAuthFailed(retry);
            if (!retry || attempt >= 2)
                throw;
        }
    }
}

// Aborts a running transfer first. QUIT's reply is read only if QUIT was sent. Every error is
// swallowed, so the data socket and TgSocket's connection are always closed.
void TgFTP::Disconnect()
{
    if (Busy) {
        try {
            Abort();
        } catch (...) {
        }
    }
    if (Connected) {
        Trace(Ja(kLogout), 1);
        bool sent = false;
        try {
            SendCommand("QUIT");
            sent = true;
        } catch (...) {
        }
        if (sent) {
            try {
                ReadReply();
            } catch (...) {
            }
        }
    }
    CloseHandle(DataHandle);
    Busy = false;
    TgSocket::Disconnect();
}

// Sends ABOR on the control connection. If its first reply is an error code, one more reply is
// read (its error ignored), Busy is cleared, and completion is reported to OnCommandDone. Any
// other failure clears Busy and goes through CommandDenied.
void TgFTP::Abort()
{
    Trace(Ja(kAbortStart), 1);
    try {
        SendCommand("ABOR");
        try {
            ReadReply();
        } catch (const EProtocolError&) {
            try {
                ReadReply();
            } catch (const EProtocolError&) {
            }
            Busy = false;
            Trace(Ja(kAbortEnd), 1);
            if (OnCommandDone)
                OnCommandDone(cmdAbort);
        }
    } catch (const std::exception&) {
        Busy = false;
        Trace(Ja(kAbortFailed), 2);
        if (CommandDenied(cmdAbort))
            throw;
    }
}

// ---- Simple commands ----

void TgFTP::ChangeDir(const std::string& dir)
{
    // An empty name is skipped before CommandFrame, so no trace and no callbacks are made.
    if (dir.empty())
        return;
    CommandFrame(cmdChangeDir, Ja(kChangeDirStart) + dir + Ja(kChangeDirStartTail), kChangeDirFailed, kChangeDirEnd,
                 [&] {
                     SendCommand("CWD " + dir);
                     ReadReply();
                     // A CWD reply that quotes the new folder sets CurrentDir directly; otherwise
                     // PWD is asked. The old DirectoryList is cleared because it describes the
                     // folder that was left.
                     CurrentDir = QuotedDir();
                     DirectoryList.Clear();
                     if (CurrentDir.empty())
                         AskWorkDir();
                 });
}

void TgFTP::MakeDir(const std::string& dir)
{
    CommandFrame(cmdMakeDir, "nfo>" + dir + Ja(kCreateTail), kMakeDirFailed, kMakeDirEnd, [&] {
        SendCommand("MKD " + dir);
        ReadReply();
    });
}

void TgFTP::Delete(const std::string& name)
{
    CommandFrame(cmdDelete, "nfo>" + name + Ja(kDeleteTail), kDeleteFailed, kDeleteEnd, [&] {
        SendCommand("DELE " + name);
        ReadReply();
    });
}

void TgFTP::RemoveDir(const std::string& dir)
{
    CommandFrame(cmdRemoveDir, "nfo>" + dir + Ja(kDeleteTail), kRemoveDirFailed, kRemoveDirEnd, [&] {
        SendCommand("RMD " + dir);
        ReadReply();
    });
}

// If RNFR gets an error reply, ReadReply throws and RNTO is never sent.
void TgFTP::Rename(const std::string& from, const std::string& to)
{
    CommandFrame(cmdRename, "nfo>" + from + Ja(kRenameMiddle) + to + Ja(kRenameTail), kRenameFailed, kRenameEnd,
                 [&] {
                     SendCommand("RNFR " + from);
                     ReadReply();
                     SendCommand("RNTO " + to);
                     ReadReply();
                 });
}

void TgFTP::Reinitialize()
{
    CommandFrame(cmdReInit, Ja(kReinitStart), kReinitFailed, kReinitEnd, [&] {
        SendCommand("REIN");
        ReadReply();
    });
}

// Type 0 sends TYPE A, 2 sends TYPE B and any other value sends TYPE I. TransferType changes only
// after the server accepted; if OnFtpError ignores a failure, the caller goes on with the old
// type.
void TgFTP::SetType(uint8_t type)
{
    CommandFrame(cmdMode, Ja(kTypeStart), kTypeFailed, kTypeEnd, [&] {
        SendCommand(type == 0 ? "TYPE A" : type == 2 ? "TYPE B" : "TYPE I");
        ReadReply();
        TransferType = type;
    });
}

// Both listings replace DirectoryList and use the data connection mode chosen by PassiveMode.
void TgFTP::List()
{
    CommandFrame(cmdList, Ja(kListStart), kListFailed, kListEnd,
                 [&] { ListInto("LIST", DirectoryList, PassiveMode); });
}

void TgFTP::NameList()
{
    CommandFrame(cmdNList, Ja(kListStart), kNListFailed, kListEnd,
                 [&] { ListInto("NLST", DirectoryList, PassiveMode); });
}

// Most servers answer CWD without naming the directory; PWD then tells where the command went. A failure leaves
// CurrentDir empty.
void TgFTP::AskWorkDir()
{
    try {
        SendCommand("PWD");
        ReadReply();
        // Error replies are swallowed here, so callers such as ChangeDir and FindFiles go on with
        // CurrentDir possibly empty.
        CurrentDir = QuotedDir();
    } catch (const EProtocolError&) {
    }
}

// Unlike AskWorkDir, this refuses while Busy and reports failures through OnFtpError. It gives no
// start or end trace and no OnCommandDone.
void TgFTP::PrintWorkDir()
{
    try {
        if (Busy)
            throw EProtocolBusy();
        SendCommand("PWD");
        ReadReply();
        CurrentDir = QuotedDir();
    } catch (const std::exception&) {
        Trace(Ja(kPwdFailed), 2);
        if (CommandDenied(cmdCurrentDir))
            throw;
    }
}

// ---- Data connections ----

int TgFTP::OpenDataConnection(bool passive)
{
    // Passive mode: only the port from the 227 reply is used. The connection goes to the control
    // connection's peer on that port, so a PASV address naming another host is traced but never
    // contacted. The connected socket is returned and also kept in DataHandle.
    if (passive) {
        SendCommand("PASV");
        ReadReply();
        std::string address;
        uint16_t port = 0;
        if (ReplyCode != 227 || !ParsePasvReply(ReplyText, address, port)) {
            Trace(Ja(kPasvFailed), 2);
            throw EProtocolError("ftp pasv", static_cast<uint16_t>(ReplyCode), ReplyText);
        }
        DataPort = port;
        TSocketAddress target = PeerAddress;
        if (address != target.Text())
            Trace(Ja(kPasvElsewhere), 2);
        target.SetPort(port);
        CloseHandle(DataHandle);
        DataHandle = CreateSocket(target.Family());
        uint32_t error = 0;
        if (!::ConnectSocket(DataHandle, target, error)) {
            CloseHandle(DataHandle);
            ReportError(error, Ja(kDataFailed));
            throw ESocketError(static_cast<uint16_t>(error));
        }
        // A new data connection starts with its end-of-data flag cleared.
        DataEofFlag = false;
        return DataHandle;
    }

    // Active mode: a listening socket of the peer's family (2 when unset) is bound to a port from
    // 10000 to 50000 through DataPort, which the PORT argument then announces. Reply 200 or 250 is
    // accepted. On any failure the listener is closed; otherwise the caller owns it and hands it
    // to AcceptData.
    int listening = CreateSocket(PeerAddress.Family() > 0 ? PeerAddress.Family() : 2);
    try {
        BindRandomPort(listening, 10000, DataPort, 50000);
        std::string argument = PortArgument(LocalAddress(), DataPort);
        SendCommand("PORT " + argument);
        ReadReply();
        if (ReplyCode != 200 && ReplyCode != 250) {
            Trace(Ja(kPortFailed), 2);
            throw EProtocolError("ftp port", static_cast<uint16_t>(ReplyCode), ReplyText);
        }
    } catch (...) {
        CloseHandle(listening);
        throw;
    }
    return listening;
}

// A connection from the control peer's host, on any port, becomes DataHandle and ends the wait,
// closing the listener. Connections from other hosts are closed and counted.
void TgFTP::AcceptData(int& listening)
{
    for (int refused = 0;; ++refused) {
        WaitFor(listening, false);
        TSocketAddress peer;
        uint32_t error = 0;
        int accepted = ::AcceptSocket(listening, peer, error);
        if (accepted < 0) {
            CloseHandle(listening);
            ReportError(error, Ja(kDataFailed));
            throw ESocketError(static_cast<uint16_t>(error));
        }
        if (SameHost(peer, PeerAddress)) {
            CloseHandle(listening);
            DataHandle = accepted;
            DataEofFlag = false;
            return;
        }
        CloseHandle(accepted);
        Trace(Ja(kForeignPeer), 2);
        // With kMaxForeignPeers 8, the eighth foreign connection (refused = 7) ends the wait with
        // a connection-refused error instead of listening again.
        if (refused + 1 >= kMaxForeignPeers) {
            CloseHandle(listening);
            throw ESocketError(static_cast<uint16_t>(kWsaECONNREFUSED));
        }
    }
}

// ---- Transfers ----

void TgFTP::Retrieve(const std::string& remote, const std::string& local_file, bool resume, uint8_t type,
                     bool passive)
{
    // The local file is opened for writing while others are denied writes. Resume starts at its
    // current size; a plain download empties it first. A failed size read (negative) or truncate
    // stops before anything is sent.
    CloseHandle(DataHandle);
    TSafeFileStream file;
    if (!file.Open(NativePath(local_file), kFileModeWrite | kFileModeDenyWrite))
        throw ELocalError(kFileOpenFailed + local_file);
    int64_t position = resume ? file.Size() : 0;
    if (position < 0 || (!resume && !file.Truncate(0)))
        throw ELocalError(kFileOpenFailed + local_file);

    int listening = -1;
    try {
        if (type != TransferType)
            SetType(type);
        int handle = OpenDataConnection(passive);
        if (!passive)
            listening = handle;
        // REST is sent even for position 0. An error reply means no resume: the download restarts
        // at 0 and the file is emptied. Resuming is true only while REST is pending.
        Resuming = true;
        try {
            SendCommand("REST " + std::to_string(position));
            ReadReply();
        } catch (const EProtocolError&) {
            position = 0;
            file.Truncate(0);
        } catch (...) {
            Resuming = false;
            throw;
        }
        Resuming = false;
        SendCommand("RETR " + remote);
        ReadReply();
        // In active mode the server connects only after RETR, so the accept waits until its reply.
        if (!passive)
            AcceptData(listening);
        Busy = true;
        if (OnTransferStart)
            OnTransferStart(*this);
        ReceiveToStreamAt(DataHandle, file, position, -1);
        if (OnTransferEnd)
            OnTransferEnd(*this);
    } catch (...) {
        file.Close();
        Busy = false;
        CloseHandle(DataHandle);
        CloseHandle(listening);
        throw;
    }
    // A file that fails to close after a full receive is reported as an open failure. The final
    // reply, the server's transfer result, is read only after the data socket is closed.
    bool closed = file.Close();
    Busy = false;
    CloseHandle(DataHandle);
    if (!closed)
        throw ELocalError(kFileOpenFailed + local_file);
    ReadReply();
}

// The stream is positioned before any command, so a bad position fails without contacting the
// server. APPE is used for append, and UploadRestore uses it with a non-zero position. Closing the
// data socket ends the upload, and only then is the server's final reply read.
void TgFTP::Store(const std::string& remote, TSafeFileStream& stream, bool passive, uint8_t type, bool append,
                  int64_t position)
{
    CloseHandle(DataHandle);
    int listening = -1;
    try {
        if (stream.Seek(position, SEEK_SET) < 0)
            throw ELocalError(kFileOpenFailed + stream.Path());
        if (type != TransferType)
            SetType(type);
        int handle = OpenDataConnection(passive);
        if (!passive)
            listening = handle;
        SendCommand((append ? "APPE " : "STOR ") + remote);
        ReadReply();
        if (!passive)
            AcceptData(listening);
        Busy = true;
        if (OnTransferStart)
            OnTransferStart(*this);
        SendStreamFrom(DataHandle, stream, position, -1);
        if (OnTransferEnd)
            OnTransferEnd(*this);
    } catch (...) {
        Busy = false;
        CloseHandle(DataHandle);
        CloseHandle(listening);
        throw;
    }
    Busy = false;
    CloseHandle(DataHandle);
    ReadReply();
}

// Listings always run in type 0 (TYPE A). The list is cleared only after the server accepted the
// command, so a refused LIST leaves the old entries.
void TgFTP::ListInto(const std::string& command, TFTPDirectoryList& list, bool passive)
{
    CloseHandle(DataHandle);
    int listening = -1;
    try {
        if (TransferType != 0)
            SetType(0);
        int handle = OpenDataConnection(passive);
        if (!passive)
            listening = handle;
        SendCommand(command);
        ReadReply();
        if (!passive)
            AcceptData(listening);
        Busy = true;
        if (OnTransferStart)
            OnTransferStart(*this);
        list.Clear();
        std::string line;
        size_t listed = 0;
        while (DataHandle >= 0) {
            ReadLineOn(DataHandle, line, kMaxFtpLine);
            // Each line counts its length plus 2 for the line break: "abc" adds 5. Passing
            // kMaxListingBytes aborts the whole listing.
            listed += line.size() + 2;
            if (listed > kMaxListingBytes)
                throw ELocalError(kListingTooLarge);
            if (line.empty()) {
                if (DataHandle < 0 || AtEof(DataHandle))
                    break;
                continue;
            }
            // With ParseListing, lines go to the list, and a line is traced only when AddLine
            // fails and the list's Refused count grew. Otherwise each line goes to OnListLine,
            // when set.
            if (ParseListing) {
                int32_t refused = list.Refused();
                if (!list.AddLine(line) && list.Refused() > refused)
                    Trace(Ja(kRefusedName) + line, 2);
            } else if (OnListLine) {
                OnListLine(line);
            }
        }
        if (OnTransferEnd)
            OnTransferEnd(*this);
    } catch (...) {
        Busy = false;
        CloseHandle(DataHandle);
        CloseHandle(listening);
        throw;
    }
    Busy = false;
    CloseHandle(DataHandle);
    ReadReply();
}

// Both downloads use the current TransferType and PassiveMode and differ only in resuming.
void TgFTP::Download(const std::string& remote, const std::string& local_file)
{
    CommandFrame(cmdDownload, "nfo>" + remote + Ja(kDownloadTail), kDownloadFailed, kDownloadEnd,
                 [&] { Retrieve(remote, local_file, false, TransferType, PassiveMode); });
}

void TgFTP::DownloadRestore(const std::string& remote, const std::string& local_file)
{
    CommandFrame(cmdDownRestore, "nfo>" + remote + Ja(kDownloadTail), kDownRestoreFailed, kDownloadEnd,
                 [&] { Retrieve(remote, local_file, true, TransferType, PassiveMode); });
}

// Checks that the file exists and opens it for reading with writes denied, inside one
// CommandFrame. The store step then runs within the same busy check and error handling.
void TgFTP::UploadFrame(TFTPCmdType kind, const std::string& local_file,
                        const std::function<void(TSafeFileStream&)>& store)
{
    CommandFrame(kind, "nfo>" + local_file + Ja(kUploadTail), kUploadFailed, kUploadEnd, [&] {
        if (!FileExists(NativePath(local_file)))
            throw ELocalError(kUploadNotFound);
        TSafeFileStream file;
        if (!file.Open(NativePath(local_file), kFileModeDenyWrite))
            throw ELocalError(kFileOpenFailed + local_file);
        store(file);
    });
}

void TgFTP::Upload(const std::string& local_file, const std::string& remote)
{
    UploadFrame(cmdUpload, local_file,
                [&](TSafeFileStream& file) { Store(remote, file, PassiveMode, TransferType, false, 0); });
}

void TgFTP::UploadAppend(const std::string& local_file, const std::string& remote)
{
    UploadFrame(cmdAppend, local_file,
                [&](TSafeFileStream& file) { Store(remote, file, PassiveMode, TransferType, true, 0); });
}

void TgFTP::UploadRestore(const std::string& local_file, const std::string& remote, int64_t position)
{
    UploadFrame(cmdUpRestore, local_file,
                [&](TSafeFileStream& file) { Store(remote, file, PassiveMode, TransferType, true, position); });
}

// Lists the target name and, while the listing still contains it, moves on to NextNumberedName.
// ParseListing and OnListLine are saved and restored on both the normal and the failing path
// before Store runs.
void TgFTP::UploadUnique(const std::string& local_file)
{
    UploadFrame(cmdUpload, local_file, [&](TSafeFileStream& file) {
        // The listings below switch to ASCII; the file still goes in the type the caller chose.
        uint8_t type = TransferType;
        std::string name = FileNamePart(local_file);
        bool parse = ParseListing;
        auto on_line = std::move(OnListLine);
        OnListLine = nullptr;
        try {
            ParseListing = true;
            for (;;) {
                TFTPDirectoryList existing;
                ListInto("LIST " + name, existing, PassiveMode);
                if (!existing.Contains(name))
                    break;
                name = NextNumberedName(name);
            }
        } catch (...) {
            ParseListing = parse;
            OnListLine = std::move(on_line);
            throw;
        }
        ParseListing = parse;
        OnListLine = std::move(on_line);
        Store(name, file, PassiveMode, type, false, 0);
    });
}

// Size -1 means "not found yet"; while Busy it returns at once with -1. Otherwise it takes the
// first regular file of exactly that name from a LIST, then tries SIZE under TYPE I. Every error
// is swallowed, and a size still unknown ends as 0.
void TgFTP::FileInfo(const std::string& name, TFTPFileProperty& property)
{
    property.Size = -1;
    if (Busy)
        return;
    bool parse = ParseListing;
    auto on_line = std::move(OnListLine);
    OnListLine = nullptr;
    ParseListing = true;
    try {
        TFTPDirectoryList list;
        ListInto("LIST " + name, list, PassiveMode);
        for (int32_t i = 0; i < list.Count(); ++i) {
            const TFTPFileProperty& item = list.Item(i);
            if (item.FileType == ftFile && item.Name == name) {
                property.Size = item.Size;
                property.Name = item.Name;
                property.FileType = item.FileType;
                property.Modified = item.Modified;
                break;
            }
        }
        if (property.Size < 0) {
            if (TransferType != 1)
                SetType(1);
            SendCommand("SIZE " + name);
            ReadReply();
            size_t first = ReplyText.find_first_not_of(" \t");
            size_t last = ReplyText.find_last_not_of(" \t");
            std::string digits = first == std::string::npos ? "" : ReplyText.substr(first, last - first + 1);
            // Fewer than 19 digits keeps the value at or below 999,999,999,999,999,999, inside
            // int64, so stoll cannot throw.
            if (!digits.empty() && digits.size() < 19 && digits.find_first_not_of("0123456789") == std::string::npos)
                property.Size = std::stoll(digits);
        }
    } catch (...) {
    }
    ParseListing = parse;
    OnListLine = std::move(on_line);
    if (property.Size < 0)
        property.Size = 0;
}

// Only ELocalError and EProtocolError trigger the return to the starting folder, and only while
// connected, idle and elsewhere. Other exceptions pass through without moving back.
void TgFTP::FindFiles(const std::string& dir, const std::string& mask, bool recursive,
                      std::vector<std::string>& result)
{
    std::vector<std::string> above;
    if (CurrentDir.empty())
        AskWorkDir();
    std::string start = CurrentDir;
    // A search refused deep down, while the connection still works, goes back to where it started, as one that
    // ends normally does.
    auto go_back = [&] {
        if (start.empty() || CurrentDir == start || Busy || !Connected)
            return;
        try {
            ChangeDir(start);
        } catch (const std::exception&) {
        }
    };
    try {
        FindFilesIn(dir, mask, recursive, result, above);
    } catch (const ELocalError&) {
        go_back();
        throw;
    } catch (const EProtocolError&) {
        go_back();
        throw;
    }
}

// Depth first. above holds the folders on the current way down; each call returns by CWD to the
// folder it started in, and found files are added as full paths.
void TgFTP::FindFilesIn(const std::string& dir, const std::string& mask, bool recursive,
                        std::vector<std::string>& result, std::vector<std::string>& above)
{
    std::string remembered = CurrentDir;
    bool parse = ParseListing;
    ParseListing = true;
    try {
        if (CurrentDir.empty())
            AskWorkDir();
        // When the folder was unknown on entry, the one PWD reported becomes the folder to return
        // to.
        if (remembered.empty())
            remembered = CurrentDir;
        if (!dir.empty() && dir != CurrentDir)
            ChangeDir(dir);
        // Where the server says we are: a folder already on the way down is a loop (a link, or a server that
        // answers every CWD with the same folder) and is not listed again.
        std::string here = CurrentDir.empty() ? dir : CurrentDir;
        bool loop = std::find(above.begin(), above.end(), here) != above.end();
        if (loop) {
            Trace(Ja(kLoopSkipped) + here, 2);
        } else {
            above.push_back(here);
            TFTPDirectoryList list;
            ListInto("LIST", list, PassiveMode);
            // "/pub" becomes "/pub/", and an unknown folder becomes "/", so prefix is never empty.
            std::string prefix = CurrentDir.empty() ? "/" : CurrentDir;
            if (prefix.back() != '/')
                prefix += '/';
            std::vector<std::string> dirs;
            for (int32_t i = 0; i < list.Count(); ++i) {
                const TFTPFileProperty& item = list.Item(i);
                if (item.FileType == ftDirectory)
                    dirs.push_back(item.Name);
                else if (item.FileType == ftFile && (mask.empty() || WildcardMatch(item.Name, mask, true)))
                    result.push_back(prefix + item.Name);
            }
            // With MaxFindDepth 2, a folder found at the third level (above holds 3) that has
            // subfolders stops the whole search with kTreeTooDeep.
            if (recursive && !dirs.empty() && static_cast<int32_t>(above.size()) > MaxFindDepth)
                throw ELocalError(kTreeTooDeep + prefix);
            if (recursive)
                for (const std::string& sub : dirs)
                    FindFilesIn(prefix + sub, mask, true, result, above);
            // Popped only after all subfolders are done, so sibling folders are not taken for
            // loops.
            above.pop_back();
        }
        if (CurrentDir != remembered)
            ChangeDir(remembered);
    } catch (...) {
        ParseListing = parse;
        throw;
    }
    ParseListing = parse;
}
