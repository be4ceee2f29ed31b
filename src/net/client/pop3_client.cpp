// pop3_client.cpp - TgPOP3: login, STAT, RETR, TOP, DELE and QUIT.
#include "net/client/pop3_client.h"

#include <deque>
#include <vector>

#include "net/client/protocol_lines.h"

namespace {

// Every trace text in this file goes through CodePageText first; the reference it returns is
// handed straight to Trace.
const std::string& Ja(const char* utf8) { return CodePageText(utf8); }

constexpr const char* kLogin = "nfo>loginします";
constexpr const char* kNoUser = "err>useridがありません";
constexpr const char* kLogout = "nfo>logoutします";
constexpr const char* kRetrieveStart = "nfo>メールを取得します";
constexpr const char* kRetrieveEnd = "nfo>メール取得終了";
constexpr const char* kRetrieveFailed = "err>メール取得に失敗しました";
constexpr const char* kTopStart = "nfo>ヘッダを取得します";
constexpr const char* kTopEnd = "nfo>ヘッダを取得終了";
constexpr const char* kTopFailed = "err>ヘッダ取得に失敗しました";
constexpr const char* kDeleteStart = "nfo>メールを削除します";
constexpr const char* kDeleteEnd = "nfo>メール削除終了";
constexpr const char* kDeleteFailed = "err>メール削除に失敗しました";

constexpr const char* kProtocol = "pop3";
constexpr const char* kLineBreakInCommand = "line break in command";
constexpr const char* kMessageTooLarge = "message too large";

} // namespace

// The standard POP3 port is set after the base is built, so Host and Port can still be changed
// before Connect.
TgPOP3::TgPOP3(int32_t buffer_size) : TgSocket(buffer_size) { Port = 110; }

TgPOP3::~TgPOP3()
{
    // The status handler is cleared before the QUIT exchange so it is not invoked from the
    // destructor, and every exception from Disconnect is swallowed because a destructor must not
    // throw.
    OnStatus = nullptr;
    try {
        if (Connected)
            Disconnect();
    } catch (...) {
    }
}

void TgPOP3::SendCommand(const std::string& command, bool already_sent)
{
    // CR or LF in a value such as UserId or Password would split the command into two protocol
    // lines, so such a command is refused before anything is sent.
    if (command.find_first_of("\r\n") != std::string::npos)
        throw ELocalError(kLineBreakInCommand);
    // The compare is case-sensitive: only a command beginning exactly "PASS" is masked; every
    // other command goes to the base SendCommand unchanged.
    if (command.compare(0, 4, "PASS") != 0) {
        TgSocket::SendCommand(command, already_sent);
        return;
    }
    if (!already_sent)
        SendLine(command);
    // One star per password character: "PASS secret" has 11 characters, 11 - 5 = 6 stars; a bare
    // "PASS" gives none.
    Trace("cmd>PASS " + std::string(command.size() > 5 ? command.size() - 5 : 0, '*'), 2);
}

void TgPOP3::ReadPopReply()
{
    std::string line;
    // With no open handle nothing is read, so the empty line falls to prOther and fails with
    // kBadReplyCode.
    if (Handle >= 0)
        ReadLineOn(Handle, line, kMaxPopLine);
    LastResponse = line;
    if (!line.empty())
        Trace("res>" + line, 2);
    switch (PopReplyKind(line)) {
    case prOk:
        // "+OK 2 320" leaves "2 320" in ReplyText, which Connect parses after STAT; a bare "+OK"
        // leaves "".
        ReplyText = line.size() > 4 ? line.substr(4) : "";
        return;
    case prErr:
        ReplyText = line.size() > 5 ? line.substr(5) : "";
        // The text after "-ERR " stays in ReplyText, and the whole line travels with the exception
        // under code 500.
        throw EProtocolError(kProtocol, 500, line);
    case prOther:
        ReplyText.clear();
        throw EProtocolError(kProtocol, static_cast<uint16_t>(kBadReplyCode), line);
    }
}

void TgPOP3::Connect()
{
    ConnectHost(Host, Port);
    // The greeting must be read before any command; a "-ERR" greeting throws here, before login.
    ReadPopReply();
    // Message and MailCount are reset first so that a failed login leaves neither a count nor a
    // message from an earlier session.
    Message.Clear();
    MailCount = 0;
    Trace(Ja(kLogin), 1);
    // At most two attempts: each exit path below throws or breaks once attempt reaches 2.
    for (int attempt = 1;; ++attempt) {
        if (UserId.empty()) {
            bool retry = false;
            // OnNeedUser is offered only on the first attempt; it must both fill UserId and set
            // retry, otherwise AuthenticationNeeded is raised.
            if (OnNeedUser && attempt == 1)
                OnNeedUser(retry);
            if (!retry || attempt >= 2 || UserId.empty()) {
                Trace(Ja(kNoUser), 2);
                throw EProtocolError("AuthenticationNeeded", 0, ReplyText);
            }
        }
        try {
            SendCommand("USER " + UserId);
            ReadPopReply();
            SendCommand("PASS " + Password);
            ReadPopReply();
            break;
        } catch (const EgSocket&) {
            // After an EgSocket failure of USER or PASS, OnAuthFailed may change UserId or
            // Password and set retry; without retry, or on the second failure, the original
            // exception is rethrown.
            bool retry = false;
            if (OnAuthFailed)
                OnAuthFailed(retry);
            if (!retry || attempt >= 2)
                throw;
        }
    }
    // STAT failures are ignored because login has already succeeded; MailCount then stays 0.
    try {
        SendCommand("STAT");
        ReadPopReply();
        // For "2 320", blank is 1 and count is "2"; with no blank, substr takes the whole text.
        // Only digits and fewer than 10 characters reach stoi, so it cannot overflow.
        size_t blank = ReplyText.find(' ');
        std::string count = ReplyText.substr(0, blank);
        if (!count.empty() && count.size() < 10 && count.find_first_not_of("0123456789") == std::string::npos)
            MailCount = std::stoi(count);
    } catch (const EgSocket&) {
    }
}

void TgPOP3::Disconnect()
{
    Trace(Ja(kLogout), 1);
    // QUIT is sent only when connected, and its reply is read only if sending worked; every error
    // is swallowed so the socket is still closed below.
    if (Connected) {
        bool sent = false;
        try {
            SendCommand("QUIT");
            sent = true;
        } catch (...) {
        }
        if (sent) {
            try {
                ReadPopReply();
            } catch (...) {
            }
        }
    }
    Connected = false;
    TgSocket::Disconnect();
}

void TgPOP3::ReadMessage(bool trace_all)
{
    Message = TMailMessage(); // the last message's memory goes before the next one arrives
    Message.AttachPath = AttachPath;
    Message.MaxMemory = MaxMessageMemory;
    Message.MaxParts = MaxParts;
    Message.MaxAttachments = MaxAttachments;
    // One scratch object is created per client and shared by every message it fills.
    if (!m_Scratch)
        m_Scratch = std::make_shared<TMailScratch>();
    Message.Scratch = m_Scratch;

    // The lines gather in a deque, which grows without moving what it holds, and move into the message's list
    // at the end: the list of lines is never held twice.
    std::deque<std::string> lines;
    size_t memory = 0;
    std::string line;
    bool in_body = false;
    for (;;) {
        // A handle closed mid-message ends the read, and what arrived so far is parsed.
        if (Handle < 0)
            break;
        ReadLineOn(Handle, line, kMaxPopLine);
        // Header lines are always traced; body lines only when trace_all is set, as RetrieveTop
        // does.
        if (trace_all || !in_body) {
            LastResponse = line;
            if (!line.empty())
                Trace("res>" + line, 2);
        }
        // The terminator is tested before DotUnstuff, so a stuffed ".." line is kept as content.
        if (line == ".")
            break;
        // An empty line at end of file means the connection ended without the "." line.
        if (line.empty() && (Handle < 0 || AtEof(Handle)))
            break;
        // The first empty line separates header from body; in_body never goes back to false.
        if (line.empty())
            in_body = true;
        // The cost is checked before the line is stored, so the limit is never exceeded in memory.
        memory += MailLineCost(line.size());
        if (MaxMessageMemory > 0 && memory > MaxMessageMemory) {
            // The rest of the message is still on its way: the connection can carry no other command now.
            TgSocket::Disconnect();
            throw EMailLimit(kMessageTooLarge);
        }
        lines.push_back(DotUnstuff(line));
    }
    std::vector<std::string> list;
    list.reserve(lines.size());
    for (std::string& kept : lines)
        list.push_back(std::move(kept));
    lines.clear();
    lines.shrink_to_fit();
    Message.ParseLines(std::move(list));
}

void TgPOP3::Refuse(const EMailLimit& limit, const char* failed_line)
{
    // Message is cleared so that no partly read message remains after a refusal.
    Message.Clear();
    Trace(std::string("err>") + limit.what(), 2);
    Trace(Ja(failed_line), 2);
    throw ELocalError(limit.what());
}

void TgPOP3::Retrieve(int32_t number)
{
    Trace(Ja(kRetrieveStart), 1);
    try {
        SendCommand("RETR " + std::to_string(number));
        ReadPopReply();
        // OnRetrieveStart runs after the "+OK" and before any message line is read.
        if (OnRetrieveStart)
            OnRetrieveStart(*this);
        ReadMessage(false);
        Message.Number = number;
        if (OnMessageRead)
            OnMessageRead(*this);
        Trace(Ja(kRetrieveEnd), 1);
        // DELE runs inside this try, so a failed delete also reaches the catch below and traces
        // the retrieval failure after the delete failure.
        if (DeleteOnRead)
            DeleteMessage(number);
    } catch (const EMailLimit& limit) {
        // A limit becomes ELocalError through Refuse; every other exception keeps its type and is
        // rethrown.
        Refuse(limit, kRetrieveFailed);
    } catch (...) {
        Trace(Ja(kRetrieveFailed), 2);
        throw;
    }
}

void TgPOP3::RetrieveTop(int32_t number)
{
    Trace(Ja(kTopStart), 1);
    try {
        // TOP with 1 asks for the header plus the first body line.
        SendCommand("TOP " + std::to_string(number) + " 1");
        ReadPopReply();
        if (OnRetrieveStart)
            OnRetrieveStart(*this);
        ReadMessage(true);
        Message.Number = number;
        if (OnMessageRead)
            OnMessageRead(*this);
        Trace(Ja(kTopEnd), 1);
    } catch (const EMailLimit& limit) {
        Refuse(limit, kTopFailed);
    } catch (...) {
        Trace(Ja(kTopFailed), 2);
        throw;
    }
}

void TgPOP3::DeleteMessage(int32_t number)
{
    Trace(Ja(kDeleteStart), 1);
    try {
        SendCommand("DELE " + std::to_string(number));
        ReadPopReply();
        if (OnDeleted)
            OnDeleted(*this);
        Trace(Ja(kDeleteEnd), 1);
    } catch (...) {
        // OnDeleteFailed runs for any failure, including one while sending, before the exception
        // is rethrown.
        if (OnDeleteFailed)
            OnDeleteFailed(*this);
        Trace(Ja(kDeleteFailed), 2);
        throw;
    }
}
