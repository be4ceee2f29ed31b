// https_client.h - TgHTTPS: the HTTP client with TLS between it and the socket.
//
// Requests to "https" addresses connect (directly, or through Proxy with a CONNECT request), run the TLS handshake
// over the socket core's own socket and then speak HTTP exactly as TgHTTP does: the same request text, traces,
// header parsing, redirects and body rules, on the decrypted bytes. Certificates are verified by default (see
// platform/tls.h); a certificate that does not verify or does not name the host fails the connect with
// ETlsError, whose text says why. Addresses of any other scheme go over plain HTTP as TgHTTP sends them. The
// default port of "https" is 443.
//
// A server that closes the connection without the TLS close message has cut the data short as far as TLS can
// tell: EndedCleanly then answers false, and a body without a length fails as incomplete.
#pragma once

#include <exception>
#include <memory>
#include <string>

#include "net/client/http_client.h"
#include "platform/tls.h"

class ETlsError : public EgSocket
{
public:
    using EgSocket::EgSocket;
};

class TgHTTPS : public TgHTTP, private TTlsTransport
{
public:
    explicit TgHTTPS(int32_t buffer_size = 65536);
    ~TgHTTPS() override;

    // Whether the server's certificate is checked (the default).
    bool VerifyCertificate = true;

    // Connects to Host and Port (or the proxy, then CONNECT) and, for an "https" request, runs the handshake.
    void Connect() override;
    void Disconnect() override;
    void SendRequest(std::string method, const std::string& address, const std::string& data) override;
    bool EndedCleanly() const override { return !m_CutShort; }

protected:
    int64_t RawReceive(int handle, char* buffer, int64_t size, bool peek, uint32_t& error) override;
    int64_t RawSend(int handle, const char* data, int64_t size, uint32_t& error) override;
    bool DataPending(int handle) const override;
    const char* DefaultPort(const std::string& scheme) const override { return scheme == "https" ? "443" : "80"; }
    bool SpeaksTls() const override { return true; }

private:
    int64_t TransportRead(char* buffer, int64_t size) override;
    int64_t TransportWrite(const char* data, int64_t size) override;
    void OpenTunnel(const std::string& host, uint16_t port);
    void StartTls();
    [[noreturn]] void RaiseTransportOrTls(const std::string& error);

    bool m_Secure = false; // the current request is "https"
    std::unique_ptr<TTlsClient> m_Tls;
    std::string m_Plain; // decrypted bytes read ahead by a peek
    size_t m_PlainOffset = 0;
    bool m_CutShort = false; // the TLS data ended without the close message
    std::exception_ptr m_TransportError;
};
