// https_client.cpp - TgHTTPS: CONNECT through a proxy, the TLS handshake, and TLS under the socket core's reads.
#include "net/client/https_client.h"

#include <algorithm>
#include <cstring>

#include "net/client/http_parse.h"
#include "util/url.h"

namespace {

// Fixed texts.
constexpr const char* kTunnelFailed = "proxy tunnel failed";
// Trace texts of the handshake, written at trace level 4 by StartTls; the text of a finished
// handshake has the server's host name appended.
constexpr const char* kTlsStart = "rtn>TLS handshake";
constexpr const char* kTlsDone = "suc>TLS handshake with ";

} // namespace

TgHTTPS::TgHTTPS(int32_t buffer_size) : TgHTTP(buffer_size) {}

// A destructor must not throw, so any failure while sending the TLS close message or closing the
// socket is swallowed here.
TgHTTPS::~TgHTTPS()
{
    try {
        if (Connected)
            Disconnect();
    } catch (...) {
    }
}

// The scheme is checked twice. The first check sends a plain address on without any TLS set-up.
// The second checks CurrentUrl as PrepareRequest left it, which may name a different address from
// the one given.
void TgHTTPS::SendRequest(std::string method, const std::string& address, const std::string& data)
{
    TUrlInfo first = ParseUrl(address);
    m_Secure = first.Protocol == "https";
    if (!m_Secure) {
        TgHTTP::SendRequest(std::move(method), address, data);
        return;
    }
    std::string path = PrepareRequest(method, address, data);
    TUrlInfo info = ParseUrl(CurrentUrl);
    m_Secure = info.Protocol == "https";
    if (!m_Secure) { // OnRequest changed the address to a plain one
        TgHTTP::SendRequest(std::move(method), CurrentUrl, data);
        return;
    }
    if (path.empty())
        path = "/";
    Host = info.Host;
    // A port that is not integer text, or lies outside 0..65535, falls back to 443 as an empty one
    // does. For example, "8443" gives 8443, "99999" gives 443 and "x" gives 443 (number stays -1).
    int64_t number = -1;
    if (IsIntegerText(info.Port))
        number = std::strtoll(info.Port.c_str(), nullptr, 0);
    Port = info.Port.empty() ? 443 : number >= 0 && number <= 65535 ? static_cast<uint16_t>(number) : 443;
    std::string text;
    std::vector<std::string> traced;
    // The request is built before Connect. After connecting, the text goes first, then each line
    // BuildRequest listed goes through SendCommand.
    BuildRequest(method, path, text, traced);
    Connect();
    Trace(CodePageText("rtn>サーバへリクエスト送信"), 2);
    SendText(text);
    for (const std::string& line : traced)
        SendCommand(line, true);
    // Data is sent only for POST, PUT and TRACE; any other method never sends it, even when data
    // is given.
    if ((method == "POST" || method == "PUT" || method == "TRACE") && !data.empty())
        SendText(data);
}

void TgHTTPS::Connect()
{
    if (!m_Secure) {
        TgHTTP::Connect();
        return;
    }
    // The server's name and port are kept aside before any connect. This lets them be restored
    // after ConnectHost, and the tunnel is asked for them.
    std::string target_host = Host;
    uint16_t target_port = Port;
    if (Proxy.empty()) {
        ConnectHost(target_host, target_port);
    } else {
        std::string path, proxy_host, proxy_port;
        SplitProxy(Proxy, path, proxy_host, proxy_port);
        // The proxy port falls back to 8080 when it is not integer text or lies outside 0..65535.
        int64_t number = IsIntegerText(proxy_port) ? std::strtoll(proxy_port.c_str(), nullptr, 0) : 8080;
        ConnectHost(proxy_host, number >= 0 && number <= 65535 ? static_cast<uint16_t>(number) : 8080);
        OpenTunnel(target_host, target_port);
    }
    // The names of the request stay those of the server, also when the connection went through a proxy.
    Host = target_host;
    Port = target_port;
    // StartTls runs only after Host names the server again, because the handshake passes Host to
    // the TLS client, never the proxy's name.
    StartTls();
}

// Reads the proxy's reply header up to its empty line, up to a close, or past kMaxHeader bytes.
// The first line that parses as a status line gives the code. For example, "HTTP/1.1 200
// Connection established" opens the tunnel. A 407 raises EProtocolError with 407 and the proxy's
// text. No parsable status line raises 999 with kTunnelFailed.
void TgHTTPS::OpenTunnel(const std::string& host, uint16_t port)
{
    std::string authority = host + ":" + std::to_string(port);
    SendCommand("CONNECT " + authority + " HTTP/1.0\r\nHost: " + authority + "\r\n", false);
    std::string line;
    uint32_t code = 0;
    std::string text, version;
    bool status = false;
    size_t read = 0;
    for (;;) {
        int64_t before = BytesRead;
        ReadLineOn(Handle, line, kMaxHeader);
        // An empty line that consumed no bytes means nothing more came, while an empty line that
        // did consume bytes ends the header normally.
        if (line.empty() && BytesRead == before)
            break; // the proxy closed
        // Each line counts two more bytes for its line break.
        read += line.size() + 2;
        if (!line.empty())
            Trace("res>" + line, 2);
        if (line.empty())
            break;
        if (!status)
            status = ParseStatusLine(line, code, text, version);
        if (read > kMaxHeader)
            break;
    }
    if (!status || code < 200 || code > 299) {
        Trace(std::string("err>") + kTunnelFailed, 2);
        throw EProtocolError("http", static_cast<uint16_t>(status ? code : 999), status ? text : kTunnelFailed);
    }
}

// Read-ahead and end state from an earlier connection are reset so that none of it is served as
// this session's data. The TLS client gets this object as its transport, so its socket traffic
// runs through TransportRead and TransportWrite. A failed handshake drops the half-made session
// before raising.
void TgHTTPS::StartTls()
{
    Trace(kTlsStart, 4);
    m_Plain.clear();
    m_PlainOffset = 0;
    m_CutShort = false;
    m_TransportError = nullptr;
    m_Tls = std::make_unique<TTlsClient>(static_cast<TTlsTransport&>(*this));
    std::string error;
    if (!m_Tls->Handshake(Host, VerifyCertificate, error)) {
        m_Tls.reset();
        RaiseTransportOrTls(error);
    }
    Trace(kTlsDone + Host, 4);
}

// A socket failure recorded while the TLS library was calling back takes precedence and is
// rethrown as it was. Only without one does the library's own text become an ETlsError, after a
// trace and OnSocketError with code 0.
void TgHTTPS::RaiseTransportOrTls(const std::string& error)
{
    if (m_TransportError) {
        std::exception_ptr pending = m_TransportError;
        m_TransportError = nullptr;
        std::rethrow_exception(pending);
    }
    Trace("err>" + error, 2);
    if (OnSocketError)
        OnSocketError(*this, 0, error);
    throw ETlsError(error);
}

void TgHTTPS::Disconnect()
{
    // The close message is written only while a socket is still open, since TransportWrite fails
    // on a closed handle. m_CutShort is kept, so EndedCleanly still answers for the connection
    // just closed.
    if (m_Tls) {
        if (Handle >= 0)
            m_Tls->Shutdown();
        m_Tls.reset();
    }
    m_TransportError = nullptr;
    m_Plain.clear();
    m_PlainOffset = 0;
    TgHTTP::Disconnect();
}

// Without a TLS session this answers false. With one, it is true when peeked bytes wait in m_Plain
// or the TLS client reports pending data.
bool TgHTTPS::DataPending(int) const
{
    return m_Tls && (m_PlainOffset < m_Plain.size() || m_Tls->Pending() > 0);
}

// A read into an empty read-ahead goes straight into the caller's buffer. A peek instead decrypts
// at least 4096 bytes into m_Plain without advancing m_PlainOffset. For example, peek 1 decrypts
// 300 bytes and returns 1; a following read of 100 returns bytes 0..99 and leaves the offset at
// 100.
int64_t TgHTTPS::RawReceive(int handle, char* buffer, int64_t size, bool peek, uint32_t& error)
{
    if (!m_Tls)
        return TgHTTP::RawReceive(handle, buffer, size, peek, error);
    if (m_PlainOffset >= m_Plain.size()) {
        m_Plain.clear();
        m_PlainOffset = 0;
        std::string tls_error;
        if (!peek) {
            int64_t n = m_Tls->Read(buffer, size, tls_error);
            if (n < 0)
                RaiseTransportOrTls(tls_error);
            // At end of data, whether the close message came decides what EndedCleanly answers.
            if (n == 0)
                m_CutShort = m_Tls->CutShort();
            return n;
        }
        m_Plain.resize(static_cast<size_t>(std::max<int64_t>(size, 4096)));
        int64_t n = m_Tls->Read(m_Plain.data(), static_cast<int64_t>(m_Plain.size()), tls_error);
        if (n < 0) {
            m_Plain.clear();
            RaiseTransportOrTls(tls_error);
        }
        // Shrinks the read-ahead to what TLS gave, so that size() marks the end of valid bytes.
        m_Plain.resize(static_cast<size_t>(n));
        if (n == 0) {
            m_CutShort = m_Tls->CutShort();
            return 0;
        }
    }
    int64_t available = static_cast<int64_t>(m_Plain.size() - m_PlainOffset);
    int64_t take = std::min(available, size);
    std::memcpy(buffer, m_Plain.data() + m_PlainOffset, static_cast<size_t>(take));
    if (!peek)
        m_PlainOffset += static_cast<size_t>(take);
    return take;
}

// Without a session, bytes go to the socket as plain HTTP. With one, they are encrypted and a
// failure is raised through RaiseTransportOrTls.
int64_t TgHTTPS::RawSend(int handle, const char* data, int64_t size, uint32_t& error)
{
    if (!m_Tls)
        return TgHTTP::RawSend(handle, data, size, error);
    std::string tls_error;
    int64_t n = m_Tls->Write(data, size, tls_error);
    if (n < 0)
        RaiseTransportOrTls(tls_error);
    return n;
}

int64_t TgHTTPS::TransportRead(char* buffer, int64_t size)
{
    // Called from inside the TLS library: nothing may be thrown through it, so a failure is kept for later.
    try {
        // A closed handle reads as end of data to the TLS library.
        if (Handle < 0)
            return 0;
        WaitFor(Handle, false);
        uint32_t error = 0;
        int64_t n = ReceiveSocket(Handle, buffer, size, false, error);
        if (n < 0)
            RaiseSocketError(error, "err>socket error");
        return n;
    } catch (...) {
        m_TransportError = std::current_exception();
        return -1;
    }
}

// Loops until every byte is sent, since SendSocket may take fewer than asked. A closed handle is
// recorded as a not-connected socket error, and -1 is returned to the library.
int64_t TgHTTPS::TransportWrite(const char* data, int64_t size)
{
    try {
        if (Handle < 0)
            RaiseSocketError(kWsaENOTCONN, "err>socket error");
        int64_t sent = 0;
        while (sent < size) {
            WaitFor(Handle, true);
            uint32_t error = 0;
            int64_t n = SendSocket(Handle, data + sent, size - sent, error);
            if (n < 0)
                RaiseSocketError(error, "err>socket error");
            sent += n;
        }
        return sent;
    } catch (...) {
        m_TransportError = std::current_exception();
        return -1;
    }
}
