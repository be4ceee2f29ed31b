// pop3_client.h - TgPOP3, the POP3 client: login with USER and PASS, counting, retrieving, headers, deleting.
//
// Every reply is one line, "+OK ..." or "-ERR ..."; anything else fails as well (code 999). A retrieved message
// is read up to its "." line, with the leading dot of a dot-stuffed line removed, and parsed into Message (its
// attachments saved under AttachPath). A message line longer than kMaxPopLine or a message larger than
// kMaxPopMessage bytes ends the retrieval with an error instead of filling memory; a silent server ends it with
// the socket time-out.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "net/client/mail_message.h"
#include "net/client/socket_core.h"

inline constexpr size_t kMaxPopLine = 16 * 1024 * 1024;
inline constexpr size_t kMaxPopMessage = 512 * 1024 * 1024;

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
    // The lines up to "." as one text; traced while in the header when trace_body is false.
    std::string ReadMessageText(bool trace_all);
};
