// http_objects.cpp - the script classes "HTTP" and "HTTPS" and their Request and Response objects.
#include "net/http_objects.h"

#include <vector>

#include "core/args.h"
#include "core/base_engine.h"
#include "core/value_list.h"
#include "net/client/https_client.h"
#include "net/cookie_object.h"

namespace {

// Fixed texts.
constexpr const char* kCaptureError = "HTTP.capture error";
// Each of these texts is passed to Guard together with the client call of the script method it
// names.
constexpr const char* kConnectError = "HTTP.connect error";
constexpr const char* kDisconnectError = "HTTP.disconnect error";
constexpr const char* kGetError = "HTTP.get error";
constexpr const char* kHeadError = "HTTP.head error";
constexpr const char* kPostError = "HTTP.post error";
constexpr const char* kReadError = "HTTP.read error";
constexpr const char* kReadlnError = "HTTP.readln error";
constexpr const char* kRequestError = "HTTP.request error";
constexpr const char* kResponseError = "HTTP.response error";
constexpr const char* kWriteError = "HTTP.write error";
constexpr const char* kWritelnError = "HTTP.writeln error";
// RegisterMembers registers these four names as events, and the callbacks set in the constructor
// fire them by the same names.
constexpr const char* kHttpEvents[] = {"onRequest", "onFailure", "onResponse", "onSuccess"};

using H = TJHTTPObject;
using R = TJResponseObject;

// "open" and "close" point at the same members as "connect" and "disconnect", so each pair is one
// method under two script names.
constexpr TJMethodEntry<TJHTTPObject> kHttpMethods[] = {
    {"get", &H::M_get},           {"getFile", &H::M_getFile},   {"post", &H::M_post},
    {"head", &H::M_head},         {"request", &H::M_request},   {"response", &H::M_response},
    {"capture", &H::M_capture},   {"read", &H::M_read},         {"readln", &H::M_readln},
    {"write", &H::M_write},       {"writeln", &H::M_writeln},   {"connect", &H::M_connect},
    {"open", &H::M_connect},      {"disconnect", &H::M_disconnect}, {"close", &H::M_disconnect},
};

// Entries given only a getter, such as "length", are read-only. The script name "maxBodySize"
// reads and writes the receive-size accessors.
constexpr TJPropertyEntry kHttpProperties[] = {
    ObjectProperty<&H::GetRequestHeader>("requestHeader"),
    ObjectProperty<&H::GetResponseHeader>("responseHeader"),
    StringProperty<&H::GetVersion, &H::SetVersion>("version"),
    FloatProperty<&H::GetContentLength>("length"),
    BoolProperty<&H::GetAutoRedirect, &H::SetAutoRedirect>("autoRedirect"),
    StringProperty<&H::GetProxy, &H::SetProxy>("proxy"),
    FloatProperty<&H::GetMaxLineLength, &H::SetMaxLineLength>("maxLineLength"),
    FloatProperty<&H::GetMaxHeaderSize, &H::SetMaxHeaderSize>("maxHeaderSize"),
    FloatProperty<&H::GetMaxReceiveSize, &H::SetMaxReceiveSize>("maxBodySize"),
};

// Every Response property has only a getter, so scripts read the status through these and never
// set it.
constexpr TJPropertyEntry kResponseProperties[] = {
    IntProperty<&R::GetCode>("code"),
    StringProperty<&R::GetText>("text"),
    StringProperty<&R::GetVersion>("version"),
    ObjectProperty<&R::GetCookie>("cookie"),
};

// The string members of an object as (name, value), in the member table's order.
std::vector<std::pair<std::string, std::string>> StringMembers(TJObject& object)
{
    // Only members whose kind is string are listed, and each value is checked again with IsString
    // before it is used. A member holding a number or an object never reaches a header or the text
    // form.
    std::vector<std::string> names;
    object.Members().KeysByKind(names, KindBit(vtString), 0);
    std::vector<std::pair<std::string, std::string>> pairs;
    TJValue value;
    for (const std::string& name : names)
        if (object.Members().GetValue(name, value) && value.IsString())
            pairs.emplace_back(name, ValueToString(value));
    return pairs;
}

// Strips spaces, tabs, CR and LF from the end. For example, "HTTP/1.1 200 \r\n" with no text and
// no headers becomes "HTTP/1.1 200".
void TrimLineEnd(std::string& text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
}

} // namespace

// ---- Request ----

TJRequestObject::TJRequestObject(TJBaseEngine* engine) : TJObject(engine) { SetScriptClassName("Request"); }

// Only adds values. PrepareRequestHeader resets the header first, so the header holds exactly the
// Request's string members.
void TJRequestObject::CopyTo(TRequestHeader& header)
{
    for (const auto& [name, value] : StringMembers(*this))
        header.SetValue(name, value);
}

// Joins the members as "name: value\r\n" lines and then drops the final CRLF. For example, members
// a="1" and b="2" give "a: 1\r\nb: 2".
std::string TJRequestObject::ToString(const TJValue*)
{
    std::string text;
    for (const auto& [name, value] : StringMembers(*this))
        text += name + ": " + value + "\r\n";
    // Only non-empty text ends in CRLF, so an object with no string members gives "".
    if (text.size() >= 2)
        text.resize(text.size() - 2);
    return text;
}

// ---- Response ----

TJResponseObject::TJResponseObject(TJBaseEngine* engine) : TJObject(engine)
{
    SetScriptClassName("Response");
    // The Response keeps its own reference to the cookie object for its whole life and releases it
    // in the destructor.
    m_Cookie = NewObject<TJCookieObject>(engine, false);
    m_Cookie->IncRef();
}

TJResponseObject::~TJResponseObject()
{
    if (m_Cookie)
        m_Cookie->DecRef();
}

TJObject* TJResponseObject::GetCookie() const { return m_Cookie; }

const TJPropertyTable* TJResponseObject::PublishedProperties() const
{
    static const TJPropertyTable table(kResponseProperties, TJObject::PublishedProperties());
    return &table;
}

// Resets the Response to its empty state. After this the code reads 999 until Fill copies a reply
// code in.
void TJResponseObject::Clear()
{
    // Removes the header members of the previous reply, so headers from an earlier request do not
    // linger on the object.
    ClearDataMembers();
    m_Code = 999;
    m_Text.clear();
    m_Version.clear();
    m_Cookie->Cookie().Clear();
}

// Starts from Clear, so every field and member reflects only the client's current state. Each
// header pair becomes a string member, in the order given by Pairs.
void TJResponseObject::Fill(const TgHTTP& client)
{
    Clear();
    m_Version = client.ResponseHeader.Version;
    m_Code = static_cast<int32_t>(client.ReplyCode);
    m_Text = client.ReplyText;
    m_Cookie->Cookie().Assign(client.ResponseHeader.Cookie);
    for (const auto& [name, value] : client.ResponseHeader.Pairs())
        SetMemberDirect(name, TJValue::String(value));
}

std::string TJResponseObject::ToString(const TJValue*)
{
    // Builds the status line, then one line per string member, and trims the trailing line end and
    // any trailing blanks.
    std::string text = "HTTP/" + m_Version + " " + std::to_string(m_Code) + " " + m_Text + "\r\n";
    for (const auto& [name, value] : StringMembers(*this))
        text += name + ": " + value + "\r\n";
    TrimLineEnd(text);
    return text;
}

// ---- HTTP ----

TJHTTPObject::TJHTTPObject(TJBaseEngine* engine) : TJHTTPObject(engine, std::make_unique<TgHTTPS>(65536))
{
    SetScriptClassName("HTTP");
}

TJHTTPObject::TJHTTPObject(TJBaseEngine* engine, std::unique_ptr<TgHTTP> client)
    : TJBaseSocketObject(engine), m_Http(std::move(client))
{
    AttachClient(m_Http.get());
    // Each callback ignores its arguments and only fires the script event of that name.
    m_Http->OnRequest = [this](TgHTTP&, std::string&, TRequestHeader&, std::string&) { Fire("onRequest"); };
    m_Http->OnResponse = [this](TgHTTP&, const std::string&, TResponseHeader&, uint32_t&, std::string&,
                                const std::string&, const std::string&) { Fire("onResponse"); };
    m_Http->OnSuccess = [this](int32_t) { Fire("onSuccess"); };
    m_Http->OnFailure = [this](int32_t) { Fire("onFailure"); };
    // The HTTP object holds one reference each to its Request and Response for its whole life.
    // Scripts see these same two objects on every call.
    m_Request = NewObject<TJRequestObject>(engine, false);
    m_Request->IncRef();
    m_Response = NewObject<TJResponseObject>(engine, false);
    m_Response->IncRef();
}

TJHTTPObject::~TJHTTPObject()
{
    // The callbacks capture this, so the client is detached and destroyed first, while the object
    // is still whole. Only then are the Request and Response released.
    DetachClient();
    m_Http.reset();
    m_Request->DecRef();
    m_Response->DecRef();
}

void TJHTTPObject::Construct(TJValueList*) {}

void TJHTTPObject::RegisterMembers()
{
    // Runs the base registration, then the socket events, and then the four HTTP events.
    TJBaseSocketObject::RegisterMembers();
    RegisterSocketEvents();
    for (const char* name : kHttpEvents)
        RegisterEventName(name);
}

const TJMethodTable* TJHTTPObject::MethodTable() const
{
    static const TJMethodTable table(kHttpMethods, TJObject::MethodTable());
    return &table;
}

const TJPropertyTable* TJHTTPObject::PublishedProperties() const
{
    static const TJPropertyTable table(kHttpProperties, TJBaseSocketObject::PublishedProperties());
    return &table;
}

void TJHTTPObject::PrepareRequestHeader()
{
    // Runs before get, getFile, post, head and request. The response, capture, read and write
    // calls send the header left by the last of those.
    m_Http->RequestHeader.Reset();
    m_Request->CopyTo(m_Http->RequestHeader);
}

void TJHTTPObject::FillResponse() { m_Response->Fill(*m_Http); }

// With no URL it returns and leaves the result untouched. The Response is filled whether the call
// succeeds or throws, and the error is then rethrown, so a script can inspect a failed reply.
void TJHTTPObject::M_get(TJValueList* args, TJValue& result)
{
    if (!HasArg(args, 0))
        return;
    std::string url = ArgString(args, 0);
    std::string body;
    PrepareRequestHeader();
    try {
        Guard(kGetError, [&] { m_Http->Get(url, body); });
    } catch (...) {
        FillResponse();
        throw;
    }
    FillResponse();
    result.SetString(std::move(body));
}

void TJHTTPObject::M_getFile(TJValueList* args, TJValue& result)
{
    // Sets the result before checking the arguments, so even a call with too few arguments returns
    // the object for chaining.
    result.SetObject(this);
    if (ArgCount(args) < 2)
        return;
    std::string url = ArgString(args, 0);
    std::string file = ArgString(args, 1);
    PrepareRequestHeader();
    try {
        Guard(kGetError, [&] { m_Http->GetFile(url, file); });
    } catch (...) {
        FillResponse();
        throw;
    }
    FillResponse();
}

// Needs both a URL and data. With fewer arguments the result is left untouched.
void TJHTTPObject::M_post(TJValueList* args, TJValue& result)
{
    if (ArgCount(args) < 2)
        return;
    std::string url = ArgString(args, 0);
    std::string data = ArgString(args, 1);
    std::string body;
    PrepareRequestHeader();
    try {
        Guard(kPostError, [&] { m_Http->Post(url, data, body); });
    } catch (...) {
        FillResponse();
        throw;
    }
    FillResponse();
    result.SetString(std::move(body));
}

void TJHTTPObject::M_head(TJValueList* args, TJValue& result)
{
    result.SetObject(this);
    if (!HasArg(args, 0))
        return;
    std::string url = ArgString(args, 0);
    PrepareRequestHeader();
    try {
        Guard(kHeadError, [&] { m_Http->Head(url); });
    } catch (...) {
        FillResponse();
        throw;
    }
    FillResponse();
}

// Only sends the request and leaves the Response unchanged. A later response() call reads the
// header and fills the Response.
void TJHTTPObject::M_request(TJValueList* args, TJValue& result)
{
    result.SetObject(this);
    if (ArgCount(args) < 2)
        return;
    std::string method = ArgString(args, 0);
    std::string url = ArgString(args, 1);
    std::string data = HasArg(args, 2) ? ArgString(args, 2) : std::string();
    PrepareRequestHeader();
    // The data argument is optional and defaults to empty text.
    Guard(kRequestError, [&] { m_Http->SendRequest(method, url, data); });
}

// Reads only the header. The body is then read through read, readln or capture.
void TJHTTPObject::M_response(TJValueList*, TJValue& result)
{
    result.SetObject(this);
    try {
        Guard(kResponseError, [&] { m_Http->ReadResponseHeader(); });
    } catch (...) {
        FillResponse();
        throw;
    }
    FillResponse();
}

// Writes the received data to the file without refilling the Response.
void TJHTTPObject::M_capture(TJValueList* args, TJValue& result)
{
    result.SetObject(this);
    if (!HasArg(args, 0))
        return;
    std::string file = ArgString(args, 0);
    Guard(kCaptureError, [&] { m_Http->ReceiveToFile(file); });
}

void TJHTTPObject::M_read(TJValueList* args, TJValue& result)
{
    // A missing or negative count is sent as -1. For example, read(-5) calls ReceiveString(-1),
    // and read(100) calls ReceiveString(100).
    int64_t count = HasArg(args, 0) ? ArgInt(args, 0, -1) : -1;
    std::string text;
    Guard(kReadError, [&] { text = m_Http->ReceiveString(count < 0 ? -1 : count); });
    result.SetString(std::move(text));
}

void TJHTTPObject::M_readln(TJValueList*, TJValue& result)
{
    std::string line;
    Guard(kReadlnError, [&] { m_Http->ReadLine(line); });
    result.SetString(std::move(line));
}

void TJHTTPObject::M_write(TJValueList* args, TJValue& result)
{
    result.SetObject(this);
    if (!HasArg(args, 0))
        return;
    std::string text = ArgString(args, 0);
    Guard(kWriteError, [&] { m_Http->SendText(text); });
}

// Without an argument it sends an empty line. Unlike write, it sets the result only after the send
// returns, as connect and disconnect also do.
void TJHTTPObject::M_writeln(TJValueList* args, TJValue& result)
{
    std::string text = HasArg(args, 0) ? ArgString(args, 0) : std::string();
    Guard(kWritelnError, [&] { m_Http->SendLine(text); });
    result.SetObject(this);
}

void TJHTTPObject::M_connect(TJValueList*, TJValue& result)
{
    Guard(kConnectError, [&] { m_Http->Connect(); });
    result.SetObject(this);
}

void TJHTTPObject::M_disconnect(TJValueList*, TJValue& result)
{
    Guard(kDisconnectError, [&] { m_Http->Disconnect(); });
    result.SetObject(this);
}

// ---- HTTPS ----

TJHTTPSObject::TJHTTPSObject(TJBaseEngine* engine) : TJHTTPObject(engine, std::make_unique<TgHTTPS>(65536))
{
    // Shares the whole HTTP implementation. Only the name scripts use for the class is different.
    SetScriptClassName("HTTPS");
}
