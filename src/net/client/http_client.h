// http_client.h - TgHTTP, the one-request-per-connection HTTP client on the socket core, with its request and
// response header tables.
//
// A transfer (Get, GetFile, Head, Post) connects, sends the request line and the request header, reads the response
// header, follows the redirect target when asked to (on a new connection), receives the body and disconnects.
// Redirects are decided by the presence of a target ("Location", or "Content-Location"), not by the reply code;
// a transfer follows at most MaxRedirects of them and then fails with "too many redirects", so a page that
// redirects to itself ends instead of repeating forever.
//
// Following a redirect is refused (the transfer fails with "redirect refused") when the target is not an "http"
// or "https" address, when it would take an "https" transfer to plain "http", or when it is "https" and this
// client cannot speak TLS: nothing a server names ever makes the client send in clear text what was meant for
// TLS. When a redirect leaves the origin (scheme, host or port change), the "Cookie" and "Authorization" headers
// and the credentials of the first address are dropped for the rest of the transfer.
//
// A request is refused before anything is sent (ELocalError "line break in request") when its request line or a
// header name or value holds a CR, an LF or a NUL, wherever it came from (the address, a %-decoded user name sent
// to a proxy, a header the script set): such a byte would end the line early and let the text after it pass for
// a header or a request of its own.
//
// Interim responses (1xx other than 101, such as "100 Continue" and "103 Early Hints") are read and dropped; the
// response that follows them is the answer.
//
// The body. With "Transfer-Encoding: chunked" it is decoded; with "Content-Length" exactly that many bytes are
// taken; otherwise everything until the server closes. A body that ends before its announced length or before
// its last chunk fails the transfer ("incomplete body"), and so does a body without a length whose end the
// transport cannot vouch for (a TLS connection closed without its close message): a download is never reported
// complete when it is not. GetFile streams into the file through the socket's one buffer, so memory stays flat
// whatever the size, and replaces an existing file only once the whole body arrived. Get and Post keep the body
// in memory, at most MaxReceiveSize bytes (a longer announced length fails before the body is read).
//
// The response header may hold at most MaxHeaderSize bytes (interim responses included); a longer one (a line
// without end, say) fails the read. A header that ends with the connection, before its empty line, fails as well
// ("incomplete header").
//
// Proxies. With Proxy set the request goes to the proxy with the absolute address as its path. The proxy text is
// "host[:port]" (8080 when no port is given), optionally followed by "+"-separated further proxies of the chained
// notation: "p:8000+q+r" sends to p the path "http://q/-_-http://r/-_-" followed by the absolute address.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/hash_table.h"
#include "net/client/cookie.h"
#include "net/client/socket_core.h"

// A response that ended before its header or body was complete, or whose chunked body broke the format.
class EIncompleteTransfer : public EgSocket
{
public:
    using EgSocket::EgSocket;
};

// The header tables are string hash tables of kHeaderBuckets buckets with names compared ignoring case, and list
// their names in the table's order (so the request's header lines go out in that order), not in the order they were
// set. A name set again keeps its place and takes the spelling of the last setting.

// The request header.
class TRequestHeader
{
public:
    TRequestHeader() { Reset(); }
    // Back to exactly "Accept: */*" and "Connection: close"; the remembered credentials are dropped.
    void Reset();
    void SetValue(std::string_view name, std::string_view value);
    std::string Value(std::string_view name) const;
    bool Has(std::string_view name) const;
    // "Authorization: Basic " + Base64(user ":" password); nothing when both are "".
    void SetBasicAuth(const std::string& user_id, const std::string& password);
    // One "name: value" line for every name whose value is not "", in table order.
    std::vector<std::string> Lines() const;
    // Every name with its value, in table order.
    std::vector<std::pair<std::string, std::string>> Pairs() const;

    std::string UserId;
    std::string Password;

    static constexpr uint32_t kHeaderBuckets = 13;

private:
    TStringHashTable m_Headers{kHeaderBuckets, true};
};

// The response header: names stored lower-cased, a repeated name keeping the last value.
class TResponseHeader
{
public:
    void Clear();
    std::string Value(std::string_view name) const;
    bool Has(std::string_view name) const;
    void SetValue(std::string_view name, std::string_view value);
    // Every name with its value, in table order.
    std::vector<std::pair<std::string, std::string>> Pairs() const;

    TCookie Cookie;
    std::string Version;

private:
    TStringHashTable m_Headers{TRequestHeader::kHeaderBuckets, true};
};

class TgHTTP : public TgSocket
{
public:
    // The request kinds OnSuccess and OnFailure are told.
    enum : int32_t { kRequestGet = 0, kRequestHead = 2, kRequestPost = 5 };
    static constexpr int32_t kDefaultMaxRedirects = 20;
    static constexpr size_t kMaxHeader = 65535; // the default of MaxHeaderSize

    explicit TgHTTP(int32_t buffer_size = 65536);

    TRequestHeader RequestHeader;
    TResponseHeader ResponseHeader;
    std::string Version = "1.0";
    std::string RawHeader;
    std::string Location;
    bool EncodeUrl = false;
    bool Utf8Url = false;
    std::string CurrentUrl;
    int64_t ContentLength = -1;
    std::string FileName;
    bool AutoRedirect = false;
    bool ProxyCredentials = false;
    int32_t MaxRedirects = kDefaultMaxRedirects;
    int64_t MaxHeaderSize = kMaxHeader; // 0: no limit

    std::function<void(TgHTTP&, std::string& address, TRequestHeader& header, std::string& proxy)> OnRequest;
    std::function<void(TgHTTP&)> OnUnauthorized;
    std::function<void(int32_t kind)> OnFailure;
    std::function<void(TgHTTP&, bool& follow, const std::string& location)> OnRedirect;
    std::function<void(int32_t kind)> OnSuccess;
    std::function<void(TgHTTP&, const std::string& address, TResponseHeader& header, uint32_t& code,
                       std::string& location, const std::string& reply_text, const std::string& proxy)>
        OnResponse;

    // ---- Transfers ----
    void Get(const std::string& address, std::string& text);
    void GetFile(const std::string& address, const std::string& file_name);
    void Head(const std::string& address);
    void Post(const std::string& address, const std::string& data, std::string& text);

    // ---- The steps, for callers that drive a connection themselves ----
    virtual void SendRequest(std::string method, const std::string& address, const std::string& data);
    virtual void ReadResponseHeader();
    // Receives the body of the response just read into the sink, as the header describes it (see above).
    void ReceiveBody(const std::function<void(const char*, size_t)>& sink);
    // The same, appended to text within MaxReceiveSize.
    void ReceiveBodyInto(std::string& text);

    // Splits the proxy text into host and port and puts the chain of further proxies in front of path.
    static void SplitProxy(const std::string& proxy, std::string& path, std::string& host, std::string& port);

protected:
    // The request line and header lines as sent, and as traced (credentials masked). Raises ELocalError when a
    // line would hold a line break (see above).
    void BuildRequest(const std::string& method, const std::string& path, std::string& text,
                      std::vector<std::string>& traced);
    // Steps 1 to 5 of a request: resets the state, sets the fixed headers, runs OnRequest; gives the path.
    std::string PrepareRequest(std::string& method, const std::string& address, const std::string& data);
    // One line of the response header: the status line, a header, or a Set-Cookie line for the cookie.
    void ParseHeaderLine(const std::string& line);
    // The steps after the header: OnResponse, the redirect target, the lengths, the file name, the error check.
    void FinishResponseHeader();
    // Whether "https" addresses go through TLS here (TgHTTPS); a client that cannot refuses them.
    virtual bool SpeaksTls() const { return false; }
    // The default port when an address names none.
    virtual const char* DefaultPort(const std::string& scheme) const
    {
        (void)scheme;
        return "80";
    }

private:
    // Raises when the redirect from one address to the next may not be followed; drops the credentials when it
    // leaves the origin.
    void CheckRedirect(const std::string& from, const std::string& to);
    // One header block (the status line and the header lines up to the empty line) within room bytes.
    void ReadHeaderBlock(size_t room);
    // The transfer loop; body (when set) receives the body of the final response.
    void Transfer(const char* verb, int32_t kind, const std::string& method, const std::string& address,
                  const std::string& data, const std::function<void()>& body);
    int64_t m_BodyLength = -1; // "Content-Length" as sent, -1 without one
    bool m_Chunked = false;
    bool m_HeaderComplete = false;
    std::string m_Method;
};

// The address's path as the request line carries it: converted to UTF-8 and percent-encoded as asked.
std::string RequestPath(const std::string& path, bool utf8, bool encode);
