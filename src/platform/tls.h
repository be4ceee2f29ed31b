// tls.h - a TLS client session over a byte transport the caller supplies (the socket core's own socket).
//
// The session never touches a socket: it reads and writes through TTlsTransport, so the caller's waits, time-outs,
// counters and cancellation stay in charge. Certificates are verified by default against the system's CA store;
// the environment variables SSL_CERT_FILE and SSL_CERT_DIR replace that store (tests trust a CA of their own this
// way). The host name is sent as SNI (unless it is an address) and checked against the certificate (names or
// addresses). A server that closes without the TLS close message ends the data as a clean close does, but
// CutShort then says so: data without a length of its own may have been cut there by anyone on the path.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The raw transport: each call answers the bytes moved, 0 when the peer closed (reads only), -1 on a failure the
// transport recorded for itself.
class TTlsTransport
{
public:
    virtual ~TTlsTransport() = default;
    virtual int64_t TransportRead(char* buffer, int64_t size) = 0;
    virtual int64_t TransportWrite(const char* data, int64_t size) = 0;
};

class TTlsClient
{
public:
    explicit TTlsClient(TTlsTransport& transport);
    ~TTlsClient();
    TTlsClient(const TTlsClient&) = delete;
    TTlsClient& operator=(const TTlsClient&) = delete;

    // Runs the handshake with the server named host. False with a description of the failure (a certificate that
    // does not verify, a name that does not match, a broken handshake, a transport failure).
    bool Handshake(const std::string& host, bool verify, std::string& error);
    // Decrypted bytes: the count, 0 at the end of the data, -1 with the error text on a failure.
    int64_t Read(char* buffer, int64_t size, std::string& error);
    // After Read answered 0: true when the connection ended without the close message.
    bool CutShort() const;
    // Sends all the bytes: the count, -1 with the error text on a failure.
    int64_t Write(const char* data, int64_t size, std::string& error);
    // Bytes held inside the session (decrypted, or read ahead and not yet decrypted), readable without the
    // transport; at least 1 when there are any.
    int64_t Pending() const;
    // Sends the close message; failures are ignored.
    void Shutdown();

private:
    struct TState;
    std::unique_ptr<TState> m_State;
};
