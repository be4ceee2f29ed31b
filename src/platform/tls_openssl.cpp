// tls_openssl.cpp - the TLS client session on OpenSSL, with a BIO of our own over the caller's transport.
#include "platform/tls.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <climits>

namespace {

int TransportWriteCallback(BIO* bio, const char* data, int size)
{
    auto* transport = static_cast<TTlsTransport*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    int64_t n = transport->TransportWrite(data, size);
    return n < 0 ? -1 : static_cast<int>(n);
}

int TransportReadCallback(BIO* bio, char* buffer, int size)
{
    auto* transport = static_cast<TTlsTransport*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    int64_t n = transport->TransportRead(buffer, size);
    return n < 0 ? -1 : static_cast<int>(n);
}

long TransportControl(BIO*, int command, long, void*)
{
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int TransportCreate(BIO* bio)
{
    BIO_set_init(bio, 1);
    return 1;
}

BIO_METHOD* TransportMethod()
{
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "qv transport");
        BIO_meth_set_write(m, TransportWriteCallback);
        BIO_meth_set_read(m, TransportReadCallback);
        BIO_meth_set_ctrl(m, TransportControl);
        BIO_meth_set_create(m, TransportCreate);
        return m;
    }();
    return method;
}

std::string OpenSslErrors()
{
    std::string text;
    while (unsigned long code = ERR_get_error()) {
        char line[256];
        ERR_error_string_n(code, line, sizeof line);
        if (!text.empty())
            text += "; ";
        text += line;
    }
    return text.empty() ? std::string("TLS failure") : text;
}

bool IsAddress(const std::string& host)
{
    unsigned char bytes[16];
    return inet_pton(AF_INET, host.c_str(), bytes) == 1 || inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

} // namespace

struct TTlsClient::TState {
    TTlsTransport& Transport;
    SSL_CTX* Context = nullptr;
    SSL* Session = nullptr;
    explicit TState(TTlsTransport& transport) : Transport(transport) {}
    ~TState()
    {
        if (Session)
            SSL_free(Session);
        if (Context)
            SSL_CTX_free(Context);
    }
};

TTlsClient::TTlsClient(TTlsTransport& transport) : m_State(std::make_unique<TState>(transport)) {}

TTlsClient::~TTlsClient() = default;

bool TTlsClient::Handshake(const std::string& host, bool verify, std::string& error)
{
    ERR_clear_error();
    TState& s = *m_State;
    s.Context = SSL_CTX_new(TLS_client_method());
    if (!s.Context) {
        error = OpenSslErrors();
        return false;
    }
    SSL_CTX_set_min_proto_version(s.Context, TLS1_2_VERSION);
    // Read whatever the socket holds at once rather than a record header and a record in two calls.
    SSL_CTX_set_read_ahead(s.Context, 1);
#ifdef SSL_OP_IGNORE_UNEXPECTED_EOF
    SSL_CTX_set_options(s.Context, SSL_OP_IGNORE_UNEXPECTED_EOF);
#endif
    if (verify) {
        // SSL_CERT_FILE and SSL_CERT_DIR, when set, stand in for the system store here.
        SSL_CTX_set_default_verify_paths(s.Context);
        SSL_CTX_set_verify(s.Context, SSL_VERIFY_PEER, nullptr);
    } else {
        SSL_CTX_set_verify(s.Context, SSL_VERIFY_NONE, nullptr);
    }
    s.Session = SSL_new(s.Context);
    if (!s.Session) {
        error = OpenSslErrors();
        return false;
    }
    BIO* bio = BIO_new(TransportMethod());
    BIO_set_data(bio, &s.Transport);
    SSL_set_bio(s.Session, bio, bio);
    std::string name = host;
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    if (IsAddress(name)) {
        if (verify)
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(s.Session), name.c_str());
    } else {
        SSL_set_tlsext_host_name(s.Session, name.c_str());
        if (verify)
            SSL_set1_host(s.Session, name.c_str());
    }
    int rc = SSL_connect(s.Session);
    if (rc == 1)
        return true;
    long result = SSL_get_verify_result(s.Session);
    if (verify && result != X509_V_OK)
        error = std::string("certificate verify failed: ") + X509_verify_cert_error_string(result);
    else
        error = OpenSslErrors();
    ERR_clear_error();
    return false;
}

int64_t TTlsClient::Read(char* buffer, int64_t size, std::string& error)
{
    SSL* session = m_State->Session;
    if (!session)
        return 0;
    ERR_clear_error();
    int n = SSL_read(session, buffer, static_cast<int>(size > INT_MAX ? INT_MAX : size));
    if (n > 0)
        return n;
    int code = SSL_get_error(session, n);
    if (code == SSL_ERROR_ZERO_RETURN || (code == SSL_ERROR_SYSCALL && ERR_peek_error() == 0 && n == 0))
        return 0;
    error = OpenSslErrors();
    return -1;
}

int64_t TTlsClient::Write(const char* data, int64_t size, std::string& error)
{
    SSL* session = m_State->Session;
    if (!session) {
        error = "no TLS session";
        return -1;
    }
    int64_t done = 0;
    while (done < size) {
        ERR_clear_error();
        int chunk = static_cast<int>(size - done > INT_MAX ? INT_MAX : size - done);
        int n = SSL_write(session, data + done, chunk);
        if (n <= 0) {
            error = OpenSslErrors();
            return -1;
        }
        done += n;
    }
    return done;
}

int64_t TTlsClient::Pending() const
{
    SSL* session = m_State->Session;
    if (!session)
        return 0;
    int64_t ready = SSL_pending(session);
    // Bytes read ahead but not yet decrypted count too: the socket may have nothing more to give for them.
    return ready > 0 ? ready : SSL_has_pending(session) ? 1 : 0;
}

void TTlsClient::Shutdown()
{
    if (m_State->Session && SSL_is_init_finished(m_State->Session))
        SSL_shutdown(m_State->Session);
    ERR_clear_error();
}
