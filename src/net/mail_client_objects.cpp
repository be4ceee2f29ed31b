// mail_client_objects.cpp - the script classes "POP3" and "SMTP".
#include "net/mail_client_objects.h"

#include "core/args.h"
#include "core/base_engine.h"
#include "core/value_list.h"
#include "net/mail_object.h"

namespace {

// Fixed texts.
constexpr const char* kPopConnectError = "POP3.connect";
// Each text names the script method whose failed client call Guard reports, so an error from
// getMail reads differently from one raised by sendMail.
constexpr const char* kPopDeleteError = "POP3.delete";
constexpr const char* kPopDisconnectError = "POP3.disconnect";
constexpr const char* kPopGetMailError = "POP3.getMail";
constexpr const char* kPopGetSummaryError = "POP3.getSummary";
constexpr const char* kSmtpConnectError = "SMTP.connect";
constexpr const char* kSmtpDisconnectError = "SMTP.disconnect";
constexpr const char* kSmtpSendMailError = "SMTP.sendMail";
// Only the deletion results are POP3 events of their own; RegisterMembers adds these two after the
// socket events, and the constructor's callbacks fire them.
constexpr const char* kPopEvents[] = {"onFailure", "onSuccess"};

using P = TJPOP3Object;
using S = TJSMTPObject;

// Both "close" and "disconnect" reach M_disconnect, and both "open" and "connect" reach M_connect,
// so a script may use either spelling.
constexpr TJMethodEntry<TJPOP3Object> kPopMethods[] = {
    {"close", &P::M_disconnect},   {"connect", &P::M_connect},       {"delete", &P::M_delete},
    {"disconnect", &P::M_disconnect}, {"getMail", &P::M_getMail},    {"getSummary", &P::M_getSummary},
    {"open", &P::M_connect},
};

// Entries with only a getter, such as "length", "mail" and "mailCount", are read-only; "length"
// and "mailCount" both report the client's MailCount.
constexpr TJPropertyEntry kPopProperties[] = {
    StringProperty<&P::GetAttachPath, &P::SetAttachPath>("attachPath"),
    BoolProperty<&P::GetDeleteOnRead, &P::SetDeleteOnRead>("deleteOnRead"),
    StringProperty<&P::GetHost, &P::SetHost>("host"),
    IntProperty<&P::GetLength>("length"),
    ObjectProperty<&P::GetMail>("mail"),
    IntProperty<&P::GetMailCount>("mailCount"),
    IntProperty<&P::GetMaxAttachments, &P::SetMaxAttachments>("maxAttachments"),
    IntProperty<&P::GetMaxMessageMemory, &P::SetMaxMessageMemory>("maxMessageMemory"),
    IntProperty<&P::GetMaxParts, &P::SetMaxParts>("maxParts"),
    StringProperty<&P::GetPassword, &P::SetPassword>("password"),
    IntProperty<&P::GetPort, &P::SetPort>("port"),
    StringProperty<&P::GetUserId, &P::SetUserId>("userid"),
};

constexpr TJMethodEntry<TJSMTPObject> kSmtpMethods[] = {
    {"close", &S::M_disconnect},
    {"connect", &S::M_connect},
    {"disconnect", &S::M_disconnect},
    {"open", &S::M_connect},
    {"sendMail", &S::M_sendMail},
};

constexpr TJPropertyEntry kSmtpProperties[] = {
    StringProperty<&S::GetHost, &S::SetHost>("host"),
    ObjectProperty<&S::GetMail>("mail"),
    IntProperty<&S::GetPort, &S::SetPort>("port"),
};

// The constructor arguments (host, port) of both classes.
void ReadHostPort(TgSocket& client, TJValueList* args)
{
    // Both arguments are optional and positional, and a missing one leaves the client's current
    // value in place.
    if (HasArg(args, 0))
        client.Host = ArgString(args, 0);
    // The port is cut to 16 bits by the cast, so 70000 becomes 4464 (70000 - 65536) and 65536
    // becomes 0.
    if (HasArg(args, 1))
        client.Port = static_cast<uint16_t>(ArgInt(args, 1));
}

} // namespace

// ---- POP3 ----

TJPOP3Object::TJPOP3Object(TJBaseEngine* engine)
    : TJBaseSocketObject(engine), m_Pop(std::make_unique<TgPOP3>(65536)),
      m_Mail(NewObject<TJMailObject>(engine, false))
{
    SetScriptClassName("POP3");
    // AttachClient routes the client's socket callbacks to this object's events; m_Pop already
    // exists here because the member initialisers run first.
    AttachClient(m_Pop.get());
    // These lambdas capture this, which is why the destructor clears them before it destroys the
    // client.
    m_Pop->OnDeleted = [this](TgPOP3&) { Fire("onSuccess"); };
    m_Pop->OnDeleteFailed = [this](TgPOP3&) { Fire("onFailure"); };
}

TJPOP3Object::~TJPOP3Object()
{
    // Callbacks are cleared before m_Pop.reset, so nothing the client does while being destroyed
    // can fire an event on this half-destroyed object.
    DetachClient();
    m_Pop->OnDeleted = nullptr;
    m_Pop->OnDeleteFailed = nullptr;
    m_Pop.reset();
}

void TJPOP3Object::RegisterMembers()
{
    // Base members come first, then the shared socket events, then the two POP3 events.
    TJBaseSocketObject::RegisterMembers();
    RegisterSocketEvents();
    for (const char* name : kPopEvents)
        RegisterEventName(name);
}

const TJMethodTable* TJPOP3Object::MethodTable() const
{
    // The static table is built once, on the first call, and is given the base table alongside the
    // POP3 entries.
    static const TJMethodTable table(kPopMethods, TJBaseSocketObject::MethodTable());
    return &table;
}

const TJPropertyTable* TJPOP3Object::PublishedProperties() const
{
    static const TJPropertyTable table(kPopProperties, TJBaseSocketObject::PublishedProperties());
    return &table;
}

// Only host and port come from the constructor; every other setting keeps the client's value until
// a script assigns the property.
void TJPOP3Object::Construct(TJValueList* args) { ReadHostPort(*m_Pop, args); }

void TJPOP3Object::M_connect(TJValueList*, TJValue& result)
{
    Guard(kPopConnectError, [&] { m_Pop->Connect(); });
    result.SetObject(this);
}

void TJPOP3Object::M_disconnect(TJValueList*, TJValue& result)
{
    Guard(kPopDisconnectError, [&] { m_Pop->Disconnect(); });
    result.SetObject(this);
}

void TJPOP3Object::TakeMessage(TJValue& result)
{
    // The static_cast relies on m_Mail having been made as a TJMailObject in the constructor.
    auto* mail = static_cast<TJMailObject*>(m_Mail.Get());
    // After the move the client gets a freshly built message rather than a moved-from one, so the
    // message's memory stays only with the Mail object.
    mail->Message() = std::move(m_Pop->Message);
    m_Pop->Message = TMailMessage();
    result.SetObject(mail);
}

void TJPOP3Object::ReleaseMessage()
{
    auto* mail = static_cast<TJMailObject*>(m_Mail.Get());
    // The old message is dropped before the next one is read, so two full messages are never held
    // together.
    mail->Message() = TMailMessage();
}

void TJPOP3Object::M_getMail(TJValueList* args, TJValue& result)
{
    // Without a message number nothing happens and result keeps whatever it held on entry.
    if (!HasArg(args, 0))
        return;
    ReleaseMessage();
    // TakeMessage runs after Guard, so the Mail object is handed over with whatever the client
    // holds at that point.
    Guard(kPopGetMailError, [&] { m_Pop->Retrieve(ArgInt(args, 0)); });
    TakeMessage(result);
}

void TJPOP3Object::M_getSummary(TJValueList* args, TJValue& result)
{
    if (!HasArg(args, 0))
        return;
    ReleaseMessage();
    // Same order as getMail, except that RetrieveTop is used instead of Retrieve.
    Guard(kPopGetSummaryError, [&] { m_Pop->RetrieveTop(ArgInt(args, 0)); });
    TakeMessage(result);
}

void TJPOP3Object::M_delete(TJValueList* args, TJValue& result)
{
    // The result is set first, so a call without a number still returns this object.
    result.SetObject(this);
    if (!HasArg(args, 0))
        return;
    // Besides any error Guard raises, the outcome also reaches scripts as onSuccess or onFailure
    // through the callbacks set in the constructor.
    Guard(kPopDeleteError, [&] { m_Pop->DeleteMessage(ArgInt(args, 0)); });
}

// ---- SMTP ----

TJSMTPObject::TJSMTPObject(TJBaseEngine* engine)
    : TJBaseSocketObject(engine), m_Smtp(std::make_unique<TgSMTP>(65536)),
      m_Mail(NewObject<TJMailObject>(engine, false))
{
    SetScriptClassName("SMTP");
    AttachClient(m_Smtp.get());
}

TJSMTPObject::~TJSMTPObject()
{
    // Same order as the POP3 destructor: callbacks go before the client they capture.
    DetachClient();
    m_Smtp.reset();
}

void TJSMTPObject::RegisterMembers()
{
    TJBaseSocketObject::RegisterMembers();
    // SMTP adds no events beyond the socket ones.
    RegisterSocketEvents();
}

const TJMethodTable* TJSMTPObject::MethodTable() const
{
    static const TJMethodTable table(kSmtpMethods, TJBaseSocketObject::MethodTable());
    return &table;
}

const TJPropertyTable* TJSMTPObject::PublishedProperties() const
{
    static const TJPropertyTable table(kSmtpProperties, TJBaseSocketObject::PublishedProperties());
    return &table;
}

void TJSMTPObject::Construct(TJValueList* args) { ReadHostPort(*m_Smtp, args); }

void TJSMTPObject::M_connect(TJValueList*, TJValue& result)
{
    Guard(kSmtpConnectError, [&] { m_Smtp->Connect(); });
    result.SetObject(this);
}

void TJSMTPObject::M_disconnect(TJValueList*, TJValue& result)
{
    Guard(kSmtpDisconnectError, [&] { m_Smtp->Disconnect(); });
    result.SetObject(this);
}

void TJSMTPObject::M_sendMail(TJValueList*, TJValue& result)
{
    // The Mail object's message is assigned to the client's Message before SendMail, so what the
    // script put in `mail` at this moment is what gets sent.
    m_Smtp->Message.Assign(static_cast<TJMailObject*>(m_Mail.Get())->Message());
    Guard(kSmtpSendMailError, [&] { m_Smtp->SendMail(); });
    result.SetObject(this);
}
