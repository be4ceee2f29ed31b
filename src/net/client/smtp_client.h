// smtp_client.h - TgSMTP, the SMTP client: greeting and HELO, one message to its recipients, QUIT.
//
// A reply is one line "ddd text" or a multi-line reply ("ddd-" lines up to the "ddd " line); a code above 399
// raises EProtocolError "SMTP". SendMail takes the envelope from the message: the address of From for MAIL FROM,
// and one RCPT TO for every address of To, Cc and Bcc (a mailbox "Name <a@b>" gives a@b). The message goes out
// composed without its Bcc header, every line that begins with "." dot-stuffed, and the server's answer to the
// final "." is read, so a message the server refuses fails instead of passing for sent.
#pragma once

#include <cstdint>
#include <string>

#include "net/client/mail_message.h"
#include "net/client/socket_core.h"

class TgSMTP : public TgSocket
{
public:
    explicit TgSMTP(int32_t buffer_size = 65536);
    ~TgSMTP() override;

    TMailMessage Message;

    void Connect() override;
    void Disconnect() override;
    void SendMail();
    void ReadSmtpReply();
    // Refuses commands holding line breaks.
    void SendCommand(const std::string& command, bool already_sent = false);

private:
    void Expect(uint32_t code, uint32_t other = 0);
};
