// mail_client_objects.h - the script classes "POP3" and "SMTP".
//
// Each owns its client and one Mail object (`mail`). POP3 fills the Mail object with a copy of each message it
// retrieves and fires "onSuccess" / "onFailure" when a deletion succeeds or fails; SMTP sends a copy of what the
// script put in its Mail object. Client failures become the script error "ESocketError" naming the method
// ("POP3.getMail", "SMTP.sendMail"). Methods that get too few arguments do nothing.
//
// A message from a server is outside input, held within limits a script may raise: `maxMessageMemory` (bytes of
// memory one message may take, 512 MiB at first; 0 for none), `maxParts` (1000) and `maxAttachments` (100). Past
// one of them getMail and getSummary fail with their error and the reason in an "err>" trace line. The Mail object
// takes each retrieved message over instead of copying it, and lets its previous message go before the next one
// is read, so one message at a time is held.
#pragma once

#include <memory>
#include <string>

#include "core/object_ref.h"
#include "net/client/pop3_client.h"
#include "net/client/smtp_client.h"
#include "net/socket_objects.h"

class TJMailObject;

class TJPOP3Object : public TJBaseSocketObject
{
public:
    explicit TJPOP3Object(TJBaseEngine* engine);
    ~TJPOP3Object() override;

    std::string GetHost() const { return m_Pop->Host; }
    void SetHost(const std::string& host) { m_Pop->Host = host; }
    int32_t GetPort() const { return m_Pop->Port; }
    void SetPort(int32_t port) { m_Pop->Port = static_cast<uint16_t>(port); }
    std::string GetUserId() const { return m_Pop->UserId; }
    void SetUserId(const std::string& user) { m_Pop->UserId = user; }
    std::string GetPassword() const { return m_Pop->Password; }
    void SetPassword(const std::string& password) { m_Pop->Password = password; }
    std::string GetAttachPath() const { return m_Pop->AttachPath; }
    void SetAttachPath(const std::string& path) { m_Pop->AttachPath = path; }
    bool GetDeleteOnRead() const { return m_Pop->DeleteOnRead; }
    void SetDeleteOnRead(bool value) { m_Pop->DeleteOnRead = value; }
    int32_t GetMailCount() const { return m_Pop->MailCount; }
    int32_t GetMaxParts() const { return m_Pop->MaxParts; }
    void SetMaxParts(int32_t count) { m_Pop->MaxParts = count < 0 ? 0 : count; }
    int32_t GetMaxAttachments() const { return m_Pop->MaxAttachments; }
    void SetMaxAttachments(int32_t count) { m_Pop->MaxAttachments = count < 0 ? 0 : count; }
    int32_t GetMaxMessageMemory() const { return static_cast<int32_t>(m_Pop->MaxMessageMemory); }
    void SetMaxMessageMemory(int32_t bytes) { m_Pop->MaxMessageMemory = bytes < 0 ? 0 : static_cast<size_t>(bytes); }
    int32_t GetLength() override { return m_Pop->MailCount; }
    TJObject* GetMail() const { return m_Mail.Get(); }

    void Construct(TJValueList* args) override;
    const TJMethodTable* MethodTable() const override;
    const TJPropertyTable* PublishedProperties() const override;
    void RegisterMembers() override;

    void M_connect(TJValueList* args, TJValue& result);
    void M_disconnect(TJValueList* args, TJValue& result);
    void M_getMail(TJValueList* args, TJValue& result);
    void M_getSummary(TJValueList* args, TJValue& result);
    void M_delete(TJValueList* args, TJValue& result);

private:
    // The retrieved message moves into the Mail object.
    void TakeMessage(TJValue& result);
    // The Mail object's previous message goes before the next one is read.
    void ReleaseMessage();
    std::unique_ptr<TgPOP3> m_Pop;
    TJObjectRef m_Mail;
};

class TJSMTPObject : public TJBaseSocketObject
{
public:
    explicit TJSMTPObject(TJBaseEngine* engine);
    ~TJSMTPObject() override;

    std::string GetHost() const { return m_Smtp->Host; }
    void SetHost(const std::string& host) { m_Smtp->Host = host; }
    int32_t GetPort() const { return m_Smtp->Port; }
    void SetPort(int32_t port) { m_Smtp->Port = static_cast<uint16_t>(port); }
    TJObject* GetMail() const { return m_Mail.Get(); }

    void Construct(TJValueList* args) override;
    const TJMethodTable* MethodTable() const override;
    const TJPropertyTable* PublishedProperties() const override;
    void RegisterMembers() override;

    void M_connect(TJValueList* args, TJValue& result);
    void M_disconnect(TJValueList* args, TJValue& result);
    void M_sendMail(TJValueList* args, TJValue& result);

private:
    std::unique_ptr<TgSMTP> m_Smtp;
    TJObjectRef m_Mail;
};
