// pop3_client.h - TgPOP3, the POP3 client: login with USER and PASS, counting, retrieving, headers, deleting.
//
// Every reply is one line, "+OK ..." or "-ERR ..."; anything else fails as well (code 999). A retrieved message
// is read up to its "." line, with the leading dot of a dot-stuffed line removed, straight into a list of lines
// and parsed from there into Message (its attachments saved under AttachPath, see mail_message.h).
//
// Limits. A message line longer than kMaxPopLine fails the retrieval. MaxMessageMemory caps what a message may
// take in memory, counted as it arrives and while it is parsed (its lines, header table and text, with what
// holding them costs: a message of short lines takes about twice its size); MaxParts and MaxAttachments cap its
// parts and saved attachments. Past any of them the retrieval fails with ELocalError naming the limit, traced as
// "err>" + that text, and leaves no attachment of that message on disk; a message too large for memory also
// drops the connection, since the rest of it is still arriving. A silent server ends it with the socket
// time-out. Attachments without a name go to a private temporary folder the client shares with the messages it
// fills; the folder goes with the last of them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "net/client/mail_message.h"
#include "net/client/socket_core.h"

inline constexpr size_t kMaxPopLine = 16 * 1024 * 1024;
inline constexpr size_t kDefaultPopMessageMemory = 512 * 1024 * 1024;

class TgPOP3 : public TgSocket
{
public:
    explicit TgPOP3(int32_t buffer_size = 65536);
    ~TgPOP3() override;

    bool DeleteOnRead = false;
    int32_t MailCount = 0;
    std::string AttachPath;
    std::string Password;
    std::string UserId;
    TMailMessage Message;
    size_t MaxMessageMemory = kDefaultPopMessageMemory;
    int32_t MaxParts = kDefaultMailParts;
    int32_t MaxAttachments = kDefaultMailAttachments;

    std::function<void(bool& retry)> OnAuthFailed;
    std::function<void(bool& retry)> OnNeedUser;
    std::function<void(TgPOP3&)> OnMessageRead;
    std::function<void(TgPOP3&)> OnDeleted;
    std::function<void(TgPOP3&)> OnDeleteFailed;
    std::function<void(TgPOP3&)> OnRetrieveStart;

    // Connects, reads the greeting, logs in and counts the messages (STAT).
    void Connect() override;
    void Disconnect() override;
    void Retrieve(int32_t number);
    // The header of a message (TOP n 1).
    void RetrieveTop(int32_t number);
    void DeleteMessage(int32_t number);
    void ReadPopReply();
    // Masks the password of a PASS command in the trace; refuses commands holding line breaks.
    void SendCommand(const std::string& command, bool already_sent = false);

private:
    // Reads the lines up to "." (traced while in the header unless trace_all) and parses them into Message.
    void ReadMessage(bool trace_all);
    // Ends a retrieval past a limit: traces why and the failure line and raises ELocalError with the limit's text.
    [[noreturn]] void Refuse(const EMailLimit& limit, const char* failed_line);

    std::shared_ptr<TMailScratch> m_Scratch;
};
