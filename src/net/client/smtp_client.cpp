// smtp_client.cpp - TgSMTP: HELO, MAIL FROM, RCPT TO, DATA and QUIT.
#include "net/client/smtp_client.h"

#include <vector>

#include "net/client/protocol_lines.h"

namespace {

const std::string& Ja(const char* utf8) { return CodePageText(utf8); }

constexpr const char* kSendStart = "nfo>メールを送信します";
constexpr const char* kSendEnd = "nfo>メールの送信を終了しました";

constexpr const char* kProtocol = "SMTP";
constexpr const char* kLineBreakInCommand = "line break in command";
constexpr const char* kReplyTooLong = "reply too long";
constexpr size_t kMaxSmtpLine = 65536;

} // namespace

// The standard SMTP port is set after the base is built, so Host and Port can still be changed
// before Connect.
TgSMTP::TgSMTP(int32_t buffer_size) : TgSocket(buffer_size) { Port = 25; }

TgSMTP::~TgSMTP()
{
    OnStatus = nullptr;
    try {
        if (Connected)
            Disconnect();
    } catch (...) {
    }
}

void TgSMTP::SendCommand(const std::string& command, bool already_sent)
{
    if (command.find_first_of("\r\n") != std::string::npos)
        throw ELocalError(kLineBreakInCommand);
    TgSocket::SendCommand(command, already_sent);
}

void TgSMTP::ReadSmtpReply()
{
    // Each call gets a fresh reader, so neither the line count nor multi-line state carries over
    // from an earlier reply.
    TReplyReader reader;
    std::string line;
    uint32_t code = kBadReplyCode;
    std::string text;
    for (;;) {
        line.clear();
        // With no handle the line stays empty, which ends the reply below with code kBadReplyCode.
        if (Handle >= 0)
            ReadLineOn(Handle, line, kMaxSmtpLine);
        LastResponse = line;
        if (!line.empty())
            Trace("res>" + line, 2);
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
        // A line that is no reply line, or the end of the data, ends the reply as a failure.
        if (line.empty() || ReplyCodeOf(line) == kBadReplyCode) {
            text = ReplyTextOf(line);
            break;
        }
    }
    // Every failure path leaves code at kBadReplyCode, so the check below throws for it too.
    ReplyCode = code;
    ReplyText = text;
    if (ReplyCode > 399)
        throw EProtocolError(kProtocol, static_cast<uint16_t>(ReplyCode), ReplyText);
}

void TgSMTP::Expect(uint32_t code, uint32_t other)
{
    ReadSmtpReply();
    // other 0 means only code is accepted; Expect(250, 251) also takes 251.
    if (ReplyCode != code && (other == 0 || ReplyCode != other))
        throw EProtocolError(kProtocol, static_cast<uint16_t>(ReplyCode), ReplyText);
}

void TgSMTP::Connect()
{
    ConnectHost(Host, Port);
    // Connected is set before the greeting so that Disconnect still sends QUIT if the greeting is
    // refused.
    Connected = true;
    Expect(220);
    SendCommand("HELO " + LocalAddress());
    Expect(250);
}

void TgSMTP::Disconnect()
{
    if (Connected) {
        try {
            // The QUIT reply is not read; the socket is closed right after.
            SendCommand("QUIT");
        } catch (...) {
        }
        Connected = false;
    }
    TgSocket::Disconnect();
}

void TgSMTP::SendMail()
{
    Trace(Ja(kSendStart), 1);
    SendCommand("MAIL FROM:<" + MailAddressOf(Message.Header("From")) + ">");
    Expect(250);
    std::vector<std::string> recipients;
    // Recipients keep To, Cc, Bcc order, and a duplicate address gets its own RCPT.
    for (const char* field : {"To", "Cc", "Bcc"})
        for (std::string& address : MailAddressesOf(Message.Header(field)))
            recipients.push_back(std::move(address));
    if (recipients.empty())
        recipients.push_back(""); // the server refuses the empty path and says why
    for (const std::string& address : recipients) {
        SendCommand("RCPT TO:<" + address + ">");
        Expect(250, 251);
    }
    SendCommand("DATA");
    Expect(354);

    std::string composed;
    try {
        composed = Message.Compose(true);
    } catch (const EMailFileError& e) {
        // A file error while composing surfaces as ELocalError.
        throw ELocalError(e.what());
    }
    std::vector<std::string> lines = SplitMailLines(composed);
    size_t i = 0;
    // Header lines, and the first empty line ending the header, go through SendCommand one by one,
    // so each is traced and a line break inside one is refused; afterwards i is the first body
    // line.
    for (; i < lines.size(); ++i) {
        SendCommand(DotStuff(lines[i]));
        if (!lines[i].empty())
            continue;
        ++i;
        break;
    }
    std::string body;
    for (; i < lines.size(); ++i) {
        body += DotStuff(lines[i]);
        body += "\r\n";
        // Body lines are not traced and go out in batches of about BufferSize bytes.
        if (body.size() >= static_cast<size_t>(BufferSize)) {
            SendText(body);
            body.clear();
        }
    }
    // The closing "." line goes out with whatever body remains, and Expect(250) then reads the
    // server's verdict on the whole message.
    body += "\r\n.\r\n";
    SendText(body);
    Expect(250);
    Trace(Ja(kSendEnd), 1);
}
