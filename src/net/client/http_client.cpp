// http_client.cpp - TgHTTP: request building, proxies, the response header, redirects and the body.
#include "net/client/http_client.h"

#include <algorithm>
#include <cstdlib>

#include "net/client/http_parse.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/replace_file.h"
#include "text/base64.h"
#include "util/ascii.h"
#include "util/url.h"
#include "util/url_encoding.h"

namespace {

// Fixed texts.
constexpr const char* kSending = "rtn>サーバへリクエスト送信";
constexpr const char* kReading = "rtn>サーバからのレスポンス";
constexpr const char* kVerbPrefix = "を";
constexpr const char* kVerbSuffix = "します";
constexpr const char* kRedirecting = "にredirectします";
constexpr const char* kOf = "の";
constexpr const char* kFailedEnd = "異常終了";
constexpr const char* kDoneEnd = "正常終了";
constexpr const char* kTooManyRedirects = "too many redirects";
constexpr const char* kIncompleteHeader = "incomplete header";
constexpr const char* kIncompleteBody = "incomplete body";
constexpr const char* kBadChunk = "malformed chunked body";
constexpr const char* kRedirectRefused = "redirect refused";
constexpr const char* kLineBreak = "line break in request";
constexpr const char* kNoTls = "https needs the HTTPS client";
// Characters kept as they are when a path is percent-encoded, so the separators between path,
// parameters, query and fragment keep their meaning.
constexpr const char* kKeepInPath = ";/?:@&=+,#";
constexpr const char* kFormType = "application/x-www-form-urlencoded";

// Only these methods get Content-Type and Content-Length and have their data sent after the
// header; a GET or HEAD given data sends none of it.
bool SendsBody(const std::string& method)
{
    return method == "POST" || method == "PUT" || method == "TRACE";
}

// The mask has the length of the secret it hides, so a traced line keeps its shape.
std::string Masked(size_t length) { return std::string(length, '*'); }

// CR, LF and NUL end or cut a line of the request.
bool BreaksLine(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != text.npos; }

// The scheme of an address as a request takes it ("http" without one) and its port (the scheme's default without one).
std::string SchemeOf(const TUrlInfo& info) { return info.Protocol.empty() ? std::string("http") : info.Protocol; }
std::string PortOf(const TUrlInfo& info)
{
    if (!info.Port.empty())
        return std::to_string(std::strtoll(info.Port.c_str(), nullptr, 0));
    return SchemeOf(info) == "https" ? "443" : "80";
}

} // namespace

// ---- Header tables ----

void TRequestHeader::Reset()
{
    // Clearing drops every header, Host, Cookie and Authorization included; the two defaults are
    // put back at once.
    m_Headers.Clear();
    m_Headers.SetString("Accept", "*/*");
    m_Headers.SetString("Connection", "close");
    UserId.clear();
    Password.clear();
}

void TRequestHeader::SetValue(std::string_view name, std::string_view value)
{
    m_Headers.SetString(name, std::string(value));
}

std::string TRequestHeader::Value(std::string_view name) const { return m_Headers.GetString(name); }

bool TRequestHeader::Has(std::string_view name) const { return m_Headers.HasKey(name); }

void TRequestHeader::SetBasicAuth(const std::string& user_id, const std::string& password)
{
    // With both empty nothing changes, and an Authorization header set earlier stays as it was.
    if (user_id.empty() && password.empty())
        return;
    UserId = user_id;
    Password = password;
    // For user "u" and password "p" the encoded text is "u:p".
    SetValue("Authorization", "Basic " + Base64Encode(user_id + ":" + password));
}

std::vector<std::string> TRequestHeader::Lines() const
{
    std::vector<std::string> lines;
    m_Headers.ForEach([&](const TStringHashTable::TItem& item) {
        // A header with an empty value is left out here and in BuildRequest; setting "" is how
        // CheckRedirect withdraws a header, while Pairs still lists it.
        if (!item.Value.empty())
            lines.push_back(item.Key + ": " + item.Value);
    });
    return lines;
}

std::vector<std::pair<std::string, std::string>> TRequestHeader::Pairs() const
{
    std::vector<std::pair<std::string, std::string>> pairs;
    m_Headers.ForEach([&](const TStringHashTable::TItem& item) { pairs.emplace_back(item.Key, item.Value); });
    return pairs;
}

void TResponseHeader::Clear()
{
    m_Headers.Clear();
    Cookie.Clear();
}

std::string TResponseHeader::Value(std::string_view name) const { return m_Headers.GetString(name); }

bool TResponseHeader::Has(std::string_view name) const { return m_Headers.HasKey(name); }

void TResponseHeader::SetValue(std::string_view name, std::string_view value)
{
    std::string key(name);
    // Keys are stored lower-cased, and Value and Has do not lower-case, so lookups must use
    // lower-case names, as FinishResponseHeader does.
    LowerAscii(key);
    m_Headers.SetString(key, std::string(value));
}

std::vector<std::pair<std::string, std::string>> TResponseHeader::Pairs() const
{
    std::vector<std::pair<std::string, std::string>> pairs;
    m_Headers.ForEach([&](const TStringHashTable::TItem& item) { pairs.emplace_back(item.Key, item.Value); });
    return pairs;
}

// ---- The client ----

std::string RequestPath(const std::string& path, bool utf8, bool encode)
{
    std::string result = utf8 ? Cp932ToUtf8(path) : path;
    // A path that already holds a percent escape is taken as encoded and left alone, so it is not
    // encoded twice.
    if (encode && !HasPercentEscape(result))
        result = UrlEncode(result, kKeepInPath, false);
    return result;
}

// Port starts at 80; SendRequest sets it again for each request.
TgHTTP::TgHTTP(int32_t buffer_size) : TgSocket(buffer_size) { Port = 80; }

void TgHTTP::SplitProxy(const std::string& proxy, std::string& path, std::string& host, std::string& port)
{
    std::string text(TrimBlanks(proxy));
    size_t plus = text.find('+');
    if (plus != std::string::npos) {
        std::string chain = text.substr(plus + 1);
        std::string joined;
        for (char c : chain) {
            if (c == '+')
                joined += "/-_-http://";
            else
                joined += c;
        }
        path = "http://" + joined + "/-_-" + path;
        text.resize(plus);
    }
    size_t colon = text.find(':');
    host = text.substr(0, colon);
    // Without a colon the port is empty, and SendRequest then uses 8080.
    port = colon == std::string::npos ? std::string() : text.substr(colon + 1);
}

std::string TgHTTP::PrepareRequest(std::string& method, const std::string& address, const std::string& data)
{
    CurrentUrl = address;
    if (method.empty())
        method = "GET";
    Cancelled = false;
    TimedOut = false;
    TUrlInfo info = ParseUrl(address);
    // Host comes from the address as given; if OnRequest changes the address, Host stays unless
    // the callback sets it too.
    RequestHeader.SetValue("Host", HostAndPort(address));
    if (!info.UserId.empty() || !info.Password.empty())
        RequestHeader.SetBasicAuth(info.UserId, info.Password);
    // Both headers are set only for a method that sends a body and non-empty data, matching what
    // SendRequest sends after the header.
    if (SendsBody(method) && !data.empty()) {
        RequestHeader.SetValue("Content-Type", kFormType);
        RequestHeader.SetValue("Content-Length", std::to_string(data.size()));
    }
    if (OnRequest) {
        std::string changed = address;
        std::string proxy = Proxy;
        // The callback works on copies of the address and proxy, which are then taken back; the
        // path is re-read from the changed address.
        OnRequest(*this, changed, RequestHeader, proxy);
        Proxy = proxy;
        CurrentUrl = changed;
        info = ParseUrl(changed);
    }
    m_Method = method;
    return RequestPath(info.Path, Utf8Url, EncodeUrl);
}

void TgHTTP::BuildRequest(const std::string& method, const std::string& path, std::string& text,
                          std::vector<std::string>& traced)
{
    std::string request_line = method + " " + path + " HTTP/" + Version;
    std::string broken;
    // A CR, LF or NUL would end the line early and start another line of the request, so the
    // request line and each header to be sent are checked before any text is built.
    if (BreaksLine(request_line))
        broken = "line";
    for (const auto& [name, value] : RequestHeader.Pairs())
        if (broken.empty() && !value.empty() && (BreaksLine(name) || BreaksLine(value)))
            broken = "header " + name;
    if (!broken.empty()) {
        // The name may hold the break itself: the trace shows it up to there.
        Trace("err>" + std::string(kLineBreak) + " " + broken.substr(0, broken.find_first_of(std::string_view("\r\n\0", 3))), 2);
        throw ELocalError(kLineBreak);
    }
    // The request text and the traced lines hold the same header lines in the same order; only the
    // traced ones hide secrets.
    text = request_line + "\r\n";
    // The traced copy of the request line hides a password carried in an absolute address ("user:pw@").
    std::string shown = request_line;
    if (!RequestHeader.Password.empty()) {
        std::string secret = ":" + RequestHeader.Password + "@";
        size_t at = shown.find(secret);
        if (at != std::string::npos)
            shown.replace(at + 1, RequestHeader.Password.size(), Masked(RequestHeader.Password.size()));
    }
    traced.assign(1, shown);
    for (const auto& [name, value] : RequestHeader.Pairs()) {
        if (value.empty())
            continue;
        text += name + ": " + value + "\r\n";
        // The whole Authorization value is masked, scheme word included.
        traced.push_back(name + ": " + (EqualsIgnoringAsciiCase(name, "Authorization") ? Masked(value.size()) : value));
    }
    text += "\r\n";
}

void TgHTTP::SendRequest(std::string method, const std::string& address, const std::string& data)
{
    std::string path = PrepareRequest(method, address, data);
    TUrlInfo info = ParseUrl(CurrentUrl);
    // The scheme is checked after OnRequest, on the address that would be sent.
    if (info.Protocol == "https") {
        // Sent by this client the request would travel in clear text, to the proxy or to port 443.
        Trace("err>" + std::string(kNoTls), 2);
        throw ELocalError(kNoTls);
    }
    std::string host = info.Host;
    std::string port = info.Port;
    if (Proxy.empty()) {
        if (port.empty())
            port = DefaultPort(info.Protocol);
    } else {
        std::string scheme = (info.Protocol.empty() ? std::string("http") : info.Protocol) + "://";
        std::string port_part = port.empty() ? std::string() : ":" + port;
        if (ProxyCredentials && (!RequestHeader.UserId.empty() || !RequestHeader.Password.empty()))
            path = scheme + RequestHeader.UserId + ":" + RequestHeader.Password + "@" + host + port_part + path;
        else
            path = scheme + host + port_part + path;
        SplitProxy(Proxy, path, host, port);
        if (port.empty())
            port = "8080";
    }
    if (path.empty())
        path = "/";
    Host = host;
    int64_t number = -1;
    if (IsIntegerText(port))
        number = std::strtoll(port.c_str(), nullptr, 0);
    // A port that is not an integer or lies outside 0..65535 falls back to 80: "99999" gives 80.
    Port = number >= 0 && number <= 65535 ? static_cast<uint16_t>(number) : 80;
    std::string text;
    std::vector<std::string> traced;
    // The request is built before Connect, so a line break in it throws while no connection is
    // open.
    BuildRequest(method, path, text, traced);
    Connect();
    Trace(CodePageText(kSending), 2);
    SendText(text);
    for (const std::string& line : traced)
        SendCommand(line, true);
    if (SendsBody(method) && !data.empty())
        SendText(data);
}

void TgHTTP::ParseHeaderLine(const std::string& line)
{
    uint32_t code = 0;
    std::string text, version, name, value;
    // A status line sets the code, text and version; any other line that splits into name and
    // value is a header.
    if (ParseStatusLine(line, code, text, version)) {
        ReplyCode = code;
        ReplyText = text;
        ResponseHeader.Version = version;
    } else if (SplitHeaderLine(line, name, value)) {
        // Cookies go to the cookie jar, checked against the current address, instead of the header
        // table; a refused cookie is only traced.
        if (name == "set-cookie") {
            if (!ResponseHeader.Cookie.Parse(CurrentUrl, value))
                Trace("err>cookie refused: " + value, 2);
        } else {
            ResponseHeader.SetValue(name, value);
        }
    }
}

void TgHTTP::ReadHeaderBlock(size_t room)
{
    ResponseHeader.Clear();
    RawHeader.clear();
    ReplyCode = 0;
    ReplyText.clear();
    m_HeaderComplete = false;
    std::string line;
    while (!AtEof(Handle)) {
        // A room of 0 sets no limit. Otherwise the line may take what is left, e.g. room 8192 with
        // 8000 bytes read leaves 192; once spent, 1 is passed, so any further line fails.
        size_t left = room == 0 ? 0 : RawHeader.size() < room ? room - RawHeader.size() : 1;
        int64_t before = BytesRead;
        if (!ReadLimitedLine(Handle, line, left))
            RaiseTooLong("header", LimitOf(MaxHeaderSize));
        // An empty line that consumed no bytes is the end of the data; a real empty line reads its
        // CR LF and ends the header.
        if (line.empty() && BytesRead == before)
            break; // the end of the data, not an empty line
        LastResponse = line;
        if (!line.empty())
            Trace("res>" + line, 2);
        RawHeader += line;
        RawHeader += "\r\n";
        LastResponse = RawHeader;
        if (line.empty()) {
            m_HeaderComplete = true;
            break;
        }
        ParseHeaderLine(line);
    }
    // Data that ends before the empty line means the header is cut, even if some lines were
    // parsed.
    if (!m_HeaderComplete) {
        Trace(std::string("err>") + kIncompleteHeader, 2);
        throw EIncompleteTransfer(kIncompleteHeader);
    }
}

void TgHTTP::ReadResponseHeader()
{
    Trace(CodePageText(kReading), 2);
    Location.clear();
    FileName.clear();
    ContentLength = -1;
    m_BodyLength = -1;
    m_Chunked = false;
    // Interim responses come before the answer; all the blocks together stay within MaxHeaderSize.
    size_t room = LimitOf(MaxHeaderSize);
    for (;;) {
        ReadHeaderBlock(room);
        // Codes 100..199 other than 101 are interim answers: another block is read, and its size
        // comes out of the shared room.
        if (ReplyCode < 100 || ReplyCode > 199 || ReplyCode == 101)
            break;
        if (room != 0)
            room = RawHeader.size() < room ? room - RawHeader.size() : 1;
    }
    FinishResponseHeader();
}

void TgHTTP::FinishResponseHeader()
{
    if (OnResponse) {
        uint32_t code = ReplyCode;
        std::string location = Location;
        // The callback may change the code and Location, but a Location or Content-Location header
        // read below still sets Location afterwards.
        OnResponse(*this, CurrentUrl, ResponseHeader, code, location, ReplyText, Proxy);
        ReplyCode = code;
        Location = location;
    }
    if (ResponseHeader.Has("content-location"))
        Location = ExpandUrl(CurrentUrl, ResponseHeader.Value("content-location"));
    // Checked after Content-Location, so a Location header wins when both are present.
    if (ResponseHeader.Has("location"))
        Location = ExpandUrl(CurrentUrl, ResponseHeader.Value("location"));
    if (ResponseHeader.Has("content-length")) {
        std::string value = ResponseHeader.Value("content-length");
        ContentLength = ContentLengthValue(value);
        // Only a length that is a number limits and checks the body; any other text reads to the end.
        std::string_view digits = TrimBlanks(value);
        // At most 18 digits keeps the number inside int64; "12abc" may still give ContentLength,
        // but the body then reads to the end.
        bool number = !digits.empty() && digits.size() <= 18 &&
                      digits.find_first_not_of("0123456789") == std::string_view::npos;
        m_BodyLength = number ? ContentLength : -1;
    }
    if (ResponseHeader.Has("content-range") && ContentLength == -1) {
        int64_t remainder = ContentRangeRemainder(ResponseHeader.Value("content-range"));
        if (remainder != -1)
            ContentLength = remainder;
    }
    if (ResponseHeader.Has("content-disposition"))
        FileName = DispositionFileName(ResponseHeader.Value("content-disposition"));
    std::string coding = ResponseHeader.Value("transfer-encoding");
    LowerAscii(coding);
    // Chunked coding overrides any Content-Length: the decoder finds the end.
    if (coding.find("chunked") != std::string::npos) {
        m_Chunked = true;
        m_BodyLength = -1;
    }
    if (ReplyCode == 401 && OnUnauthorized)
        OnUnauthorized(*this);
    // A 401 first reaches OnUnauthorized; any code from 400 up then fails the transfer before a
    // body is read.
    if (ReplyCode >= 400)
        throw EProtocolError("http", static_cast<uint16_t>(ReplyCode), ReplyText);
}

void TgHTTP::ReceiveBody(const std::function<void(const char*, size_t)>& sink)
{
    // These answers carry no body, so nothing is read even if the header announces a length.
    if (m_Method == "HEAD" || ReplyCode == 204 || ReplyCode == 304 || (ReplyCode >= 100 && ReplyCode < 200))
        return;
    if (m_Chunked) {
        TChunkedDecoder decoder;
        // Reading stops when the decoder finishes or fails, or the connection gives no more data;
        // a stop with neither done nor failed means a cut body.
        while (!decoder.Done() && !decoder.Failed()) {
            int64_t n = Recv(Handle, m_Buffer.data(), BufferSize);
            if (n <= 0)
                break;
            decoder.Feed(m_Buffer.data(), static_cast<size_t>(n), sink);
        }
        if (decoder.Failed()) {
            Trace(std::string("err>") + kBadChunk, 2);
            throw EIncompleteTransfer(kBadChunk);
        }
        if (!decoder.Done()) {
            Trace(std::string("err>") + kIncompleteBody, 2);
            throw EIncompleteTransfer(kIncompleteBody);
        }
        return;
    }
    // With m_BodyLength -1 the read runs until the data ends.
    int64_t got = ReceiveToSink(Handle, sink, m_BodyLength);
    // Fewer bytes than announced means the body was cut: 900 of 1000 fails and traces "900/1000".
    if (m_BodyLength >= 0 && got < m_BodyLength) {
        Trace("err>" + std::string(kIncompleteBody) + ": " + std::to_string(got) + "/" +
                  std::to_string(m_BodyLength),
              2);
        throw EIncompleteTransfer(kIncompleteBody);
    }
    if (m_BodyLength < 0 && !EndedCleanly()) {
        // Without a length only the transport can tell the end from a cut, and it says cut.
        Trace("err>" + std::string(kIncompleteBody) + ": " + std::to_string(got) + " bytes, no close message", 2);
        throw EIncompleteTransfer(kIncompleteBody);
    }
}

void TgHTTP::CheckRedirect(const std::string& from, const std::string& to)
{
    TUrlInfo old_info = ParseUrl(from);
    TUrlInfo new_info = ParseUrl(to);
    std::string old_scheme = SchemeOf(old_info);
    std::string new_scheme = SchemeOf(new_info);
    const char* why = nullptr;
    // Redirects go only to http or https, never from https down to http, and to https only when
    // this client speaks TLS.
    if (new_scheme != "http" && new_scheme != "https")
        why = "not an http or https address";
    else if (old_scheme == "https" && new_scheme == "http")
        why = "from https to http";
    else if (new_scheme == "https" && !SpeaksTls())
        why = kNoTls;
    if (why) {
        Trace("err>" + std::string(kRedirectRefused) + ": " + to + " (" + why + ")", 2);
        throw EProtocolError("http", static_cast<uint16_t>(ReplyCode), kRedirectRefused);
    }
    // Same scheme, host and port means the same origin, and the headers stay.
    if (old_scheme == new_scheme && old_info.Host == new_info.Host && PortOf(old_info) == PortOf(new_info))
        return;
    // Another origin: what the script meant for the first server stays with it (an empty value is not sent).
    if (!RequestHeader.Value("Cookie").empty())
        RequestHeader.SetValue("Cookie", "");
    if (!RequestHeader.Value("Authorization").empty())
        RequestHeader.SetValue("Authorization", "");
    RequestHeader.UserId.clear();
    RequestHeader.Password.clear();
}

void TgHTTP::Transfer(const char* verb, int32_t kind, const std::string& method, const std::string& address,
                      const std::string& data, const std::function<void()>& body)
{
    Trace("nfo>" + address + CodePageText(kVerbPrefix) + verb + CodePageText(kVerbSuffix), 1);
    TTransferScope clock(*this);
    try {
        std::string target = address;
        // Each pass sends the same method and data to the current target; POST data is sent again
        // after a redirect.
        for (int32_t followed = 0;;) {
            SendRequest(method, target, data);
            ReadResponseHeader();
            if (!Location.empty()) {
                bool follow = false;
                // AutoRedirect follows any Location except for HEAD; otherwise OnRedirect, if set,
                // decides and may change Location.
                if (method != "HEAD" && AutoRedirect)
                    follow = true;
                else if (OnRedirect)
                    OnRedirect(*this, follow, Location);
                if (follow) {
                    // With MaxRedirects 5 the sixth Location to be followed fails the transfer.
                    if (++followed > MaxRedirects) {
                        Trace(std::string("err>") + kTooManyRedirects, 2);
                        throw EProtocolError("http", static_cast<uint16_t>(ReplyCode), kTooManyRedirects);
                    }
                    // Checked against the address just requested, so a chain is judged hop by hop
                    // and may drop credentials on the way.
                    CheckRedirect(target, Location);
                    target = Location;
                    Trace("nfo>" + target + CodePageText(kRedirecting), 1);
                    // Each redirect closes the connection; the next pass connects again.
                    Disconnect();
                    continue;
                }
            }
            if (body)
                body();
            Disconnect();
            break;
        }
    } catch (...) {
        try {
            Disconnect();
        } catch (...) {
        }
        Trace("nfo>" + address + CodePageText(kOf) + verb + CodePageText(kFailedEnd), 1);
        if (OnFailure)
            OnFailure(kind);
        throw;
    }
    // OnSuccess runs outside the try, so an exception from it is not reported as a failure.
    if (OnSuccess)
        OnSuccess(kind);
    Trace("nfo>" + address + CodePageText(kOf) + verb + CodePageText(kDoneEnd), 1);
}

void TgHTTP::ReceiveBodyInto(std::string& text)
{
    size_t limit = LimitOf(MaxReceiveSize);
    // The room left is the limit minus what the text holds: limit 1000, 300 held and 800 announced
    // fails before reading, as 800 > 700.
    if (limit != 0 && m_BodyLength >= 0 && static_cast<uint64_t>(m_BodyLength) > limit - std::min(limit, text.size()))
        RaiseTooLong("body", limit); // announced too long: fail before reading it
    ReceiveBody([this, &text](const char* data, size_t size) { AppendReceived(text, data, size, "body"); });
}

void TgHTTP::Get(const std::string& address, std::string& text)
{
    Transfer("get", kRequestGet, "GET", address, "", [this, &text] { ReceiveBodyInto(text); });
}

void TgHTTP::GetFile(const std::string& address, const std::string& file_name)
{
    Transfer("get", kRequestGet, "GET", address, "", [this, &file_name] {
        // Written beside the file and moved over it once the body is whole: a cut transfer leaves it as it was.
        TReplacingFile file;
        // The file is opened only after the header passed, so an error answer leaves no file
        // behind.
        if (!file.Open(NativePath(file_name)))
            throw ELocalError("write error: " + file_name);
        ReceiveBody([&](const char* data, size_t size) {
            if (!file.Write(std::string_view(data, size)))
                throw ELocalError("write error: " + file_name);
        });
        // Commit runs only once ReceiveBody returned whole; a write error or cut body throws
        // before it.
        if (!file.Commit())
            throw ELocalError("write error: " + file_name);
    });
}

// HEAD reads no body, so no body step is given.
void TgHTTP::Head(const std::string& address) { Transfer("head", kRequestHead, "HEAD", address, "", nullptr); }

void TgHTTP::Post(const std::string& address, const std::string& data, std::string& text)
{
    Transfer("post", kRequestPost, "POST", address, data, [this, &text] { ReceiveBodyInto(text); });
}
