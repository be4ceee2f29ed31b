// tls_openssl.cpp - the TLS client session on OpenSSL, with a BIO of our own over the caller's transport.
//
// OpenSSL is opened with dlopen on the first handshake, not linked: resolving libcrypto's symbols at start-up
// would cost every script, most of which never speak TLS, several times the rest of the interpreter's start.
#include "platform/tls.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/opensslv.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <climits>
#include <mutex>

namespace {

// The OpenSSL entry points the session uses, from the libraries of the major version the headers describe.
#define QV_OPENSSL_FUNCTIONS(X)                                                                                        \
    X(crypto, BIO_get_data)                                                                                            \
    X(crypto, BIO_set_data)                                                                                            \
    X(crypto, BIO_set_init)                                                                                            \
    X(crypto, BIO_clear_flags)                                                                                         \
    X(crypto, BIO_meth_new)                                                                                            \
    X(crypto, BIO_meth_set_write)                                                                                      \
    X(crypto, BIO_meth_set_read)                                                                                       \
    X(crypto, BIO_meth_set_ctrl)                                                                                       \
    X(crypto, BIO_meth_set_create)                                                                                     \
    X(crypto, BIO_get_new_index)                                                                                       \
    X(crypto, BIO_new)                                                                                                 \
    X(crypto, ERR_get_error)                                                                                           \
    X(crypto, ERR_peek_error)                                                                                          \
    X(crypto, ERR_clear_error)                                                                                         \
    X(crypto, ERR_error_string_n)                                                                                      \
    X(crypto, X509_verify_cert_error_string)                                                                           \
    X(crypto, X509_VERIFY_PARAM_set1_ip_asc)                                                                           \
    X(ssl, TLS_client_method)                                                                                          \
    X(ssl, SSL_CTX_new)                                                                                                \
    X(ssl, SSL_CTX_free)                                                                                               \
    X(ssl, SSL_CTX_ctrl)                                                                                               \
    X(ssl, SSL_CTX_set_options)                                                                                        \
    X(ssl, SSL_CTX_set_default_verify_paths)                                                                           \
    X(ssl, SSL_CTX_set_verify)                                                                                         \
    X(ssl, SSL_new)                                                                                                    \
    X(ssl, SSL_free)                                                                                                   \
    X(ssl, SSL_ctrl)                                                                                                   \
    X(ssl, SSL_set_bio)                                                                                                \
    X(ssl, SSL_get0_param)                                                                                             \
    X(ssl, SSL_set1_host)                                                                                              \
    X(ssl, SSL_connect)                                                                                                \
    X(ssl, SSL_get_verify_result)                                                                                      \
    X(ssl, SSL_read)                                                                                                   \
    X(ssl, SSL_write)                                                                                                  \
    X(ssl, SSL_get_error)                                                                                              \
    X(ssl, SSL_pending)                                                                                                \
    X(ssl, SSL_has_pending)                                                                                            \
    X(ssl, SSL_is_init_finished)                                                                                       \
    X(ssl, SSL_shutdown)

// Holds one pointer per entry of the list, each typed from the header's own declaration, so calls
// through it are checked as direct calls would be. All are null until resolved.
struct TOpenSsl {
#define QV_DECLARE(library, name) decltype(&::name) name = nullptr;
    QV_OPENSSL_FUNCTIONS(QV_DECLARE)
#undef QV_DECLARE
    bool Loaded = false;
    std::string Missing; // what could not be opened or found, when not loaded
};

// Opens the libraries once per process; every later call gets the same answer.
const TOpenSsl& OpenSsl()
{
    // call_once makes the first caller, on any thread, do the loading while any others wait. After
    // that the struct is only read.
    static TOpenSsl api;
    static std::once_flag once;
    std::call_once(once, [] {
        // Library names come from the headers' major version, so 3 gives "libcrypto.so.3" and
        // "libssl.so.3". The resolved functions then match the declarations compiled against.
        const std::string version = std::to_string(OPENSSL_VERSION_MAJOR);
        const std::string crypto_name = "libcrypto.so." + version;
        const std::string ssl_name = "libssl.so." + version;
        void* crypto = dlopen(crypto_name.c_str(), RTLD_LAZY | RTLD_LOCAL);
        // libssl is tried only after libcrypto opened. RTLD_LOCAL keeps their symbols out of the
        // process's global lookup.
        void* ssl = crypto ? dlopen(ssl_name.c_str(), RTLD_LAZY | RTLD_LOCAL) : nullptr;
        if (!crypto || !ssl) {
            api.Missing = (crypto ? ssl_name : crypto_name) + " cannot be opened (install the package libssl3)";
            return;
        }
        // A missing symbol does not stop the resolving, but only the first one missing is named in
        // Missing, and Loaded stays false.
        bool all = true;
#define QV_RESOLVE(library, name)                                                                                      \
    api.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));                                             \
    if (!api.name && all) {                                                                                            \
        all = false;                                                                                                   \
        api.Missing = std::string(#name) + " is missing from " + (library == ssl ? ssl_name : crypto_name);            \
    }
        // Expands to one dlsym per entry; the entry's first word names the local handle, crypto or
        // ssl, to search.
        QV_OPENSSL_FUNCTIONS(QV_RESOLVE)
#undef QV_RESOLVE
        api.Loaded = all;
    });
    return api;
}

// Finds the transport that Handshake stored in the BIO. The retry flags are cleared on every call,
// so OpenSSL never treats a short or failed transport call as "try again": it ends the operation
// instead.
int TransportWriteCallback(BIO* bio, const char* data, int size)
{
    auto* transport = static_cast<TTlsTransport*>(OpenSsl().BIO_get_data(bio));
    OpenSsl().BIO_clear_flags(bio, BIO_FLAGS_RWS | BIO_FLAGS_SHOULD_RETRY);
    int64_t n = transport->TransportWrite(data, size);
    return n < 0 ? -1 : static_cast<int>(n);
}

int TransportReadCallback(BIO* bio, char* buffer, int size)
{
    auto* transport = static_cast<TTlsTransport*>(OpenSsl().BIO_get_data(bio));
    OpenSsl().BIO_clear_flags(bio, BIO_FLAGS_RWS | BIO_FLAGS_SHOULD_RETRY);
    // A 0 from the transport reaches OpenSSL as the peer's end of data. Read later sorts that into
    // a clean end or a cut.
    int64_t n = transport->TransportRead(buffer, size);
    return n < 0 ? -1 : static_cast<int>(n);
}

long TransportControl(BIO*, int command, long, void*)
{
    // Writes go straight to the transport, so nothing waits to be flushed and a flush simply
    // succeeds. Every other control request answers 0.
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int TransportCreate(BIO* bio)
{
    // OpenSSL refuses to read or write through a BIO that is not marked initialised.
    OpenSsl().BIO_set_init(bio, 1);
    return 1;
}

BIO_METHOD* TransportMethod()
{
    // Built once per process and shared by every session, never freed. BIO_get_new_index gives a
    // fresh type number, and the source/sink flag marks this BIO as the end of its chain.
    static BIO_METHOD* method = [] {
        const TOpenSsl& api = OpenSsl();
        BIO_METHOD* m = api.BIO_meth_new(api.BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "qv transport");
        api.BIO_meth_set_write(m, TransportWriteCallback);
        api.BIO_meth_set_read(m, TransportReadCallback);
        api.BIO_meth_set_ctrl(m, TransportControl);
        api.BIO_meth_set_create(m, TransportCreate);
        return m;
    }();
    return method;
}

std::string OpenSslErrors()
{
    std::string text;
    const TOpenSsl& api = OpenSsl();
    // ERR_get_error removes each code as it is read, so the queue is empty afterwards. Entries
    // come oldest first, joined by "; ", and each is cut to fit 256 bytes.
    while (unsigned long code = api.ERR_get_error()) {
        char line[256];
        api.ERR_error_string_n(code, line, sizeof line);
        if (!text.empty())
            text += "; ";
        text += line;
    }
    // The generic text covers a failure that left the queue empty, such as one the transport
    // recorded for itself.
    return text.empty() ? std::string("TLS failure") : text;
}

bool IsAddress(const std::string& host)
{
    unsigned char bytes[16];
    return inet_pton(AF_INET, host.c_str(), bytes) == 1 || inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

} // namespace

// Owns the context and the session. The BIO needs no member of its own, because SSL_set_bio hands
// it to the session and SSL_free releases it.
struct TTlsClient::TState {
    TTlsTransport& Transport;
    SSL_CTX* Context = nullptr;
    SSL* Session = nullptr;
    bool CutShort = false; // the peer closed without the close message
    // Set by Read on every failure, a cut end included; Shutdown checks it.
    bool Broken = false;   // a fatal error: no close message may be sent any more
    explicit TState(TTlsTransport& transport) : Transport(transport) {}
    ~TState()
    {
        // The session goes before the context it was made from.
        if (Session)
            OpenSsl().SSL_free(Session);
        if (Context)
            OpenSsl().SSL_CTX_free(Context);
    }
};

TTlsClient::TTlsClient(TTlsTransport& transport) : m_State(std::make_unique<TState>(transport)) {}

TTlsClient::~TTlsClient() = default;

bool TTlsClient::Handshake(const std::string& host, bool verify, std::string& error)
{
    const TOpenSsl& api = OpenSsl();
    if (!api.Loaded) {
        error = api.Missing;
        return false;
    }
    // Clearing the queue first means OpenSslErrors later reports only what this handshake left.
    api.ERR_clear_error();
    TState& s = *m_State;
    s.Context = api.SSL_CTX_new(api.TLS_client_method());
    if (!s.Context) {
        error = OpenSslErrors();
        return false;
    }
    // SSL_CTX_set_min_proto_version is a macro over SSL_CTX_ctrl, and dlsym cannot find macros, so
    // the control call is made directly. Versions below TLS 1.2 are refused.
    api.SSL_CTX_ctrl(s.Context, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr);
    // Read whatever the socket holds at once rather than a record header and a record in two calls.
    api.SSL_CTX_ctrl(s.Context, SSL_CTRL_SET_READ_AHEAD, 1, nullptr);
    // An end without the close message stays visible (Read tells it apart); it is not turned into a clean one.
    if (verify) {
        // SSL_CERT_FILE and SSL_CERT_DIR, when set, stand in for the system store here.
        api.SSL_CTX_set_default_verify_paths(s.Context);
        // With no callback, the handshake fails as soon as the chain does not verify, and
        // SSL_get_verify_result then holds the reason.
        api.SSL_CTX_set_verify(s.Context, SSL_VERIFY_PEER, nullptr);
    } else {
        // With SSL_VERIFY_NONE the handshake completes whatever certificate is shown. The verify
        // result is consulted only when verify is true.
        api.SSL_CTX_set_verify(s.Context, SSL_VERIFY_NONE, nullptr);
    }
    s.Session = api.SSL_new(s.Context);
    if (!s.Session) {
        error = OpenSslErrors();
        return false;
    }
    BIO* bio = api.BIO_new(TransportMethod());
    // The BIO keeps a plain pointer to the transport, which TState already holds by reference.
    api.BIO_set_data(bio, &s.Transport);
    // One BIO serves both directions, and the session takes it over.
    api.SSL_set_bio(s.Session, bio, bio);
    std::string name = host;
    // A bracketed literal such as "[::1]" becomes "::1". The size check leaves "[]" as it is.
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    if (IsAddress(name)) {
        // No SNI is sent for an address. The certificate's IP entries are checked against it
        // instead of names.
        if (verify)
            api.X509_VERIFY_PARAM_set1_ip_asc(api.SSL_get0_param(s.Session), name.c_str());
    } else {
        // SSL_set_tlsext_host_name is a macro over SSL_ctrl, so SNI is set through the control
        // call itself.
        api.SSL_ctrl(s.Session, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name, name.data());
        if (verify)
            api.SSL_set1_host(s.Session, name.c_str());
    }
    // Runs the whole handshake through the transport callbacks and returns only when it is over; 1
    // means success.
    int rc = api.SSL_connect(s.Session);
    if (rc == 1)
        return true;
    // When verifying, a verify result other than OK is the precise cause, so it wins over the
    // queued errors, which are then dropped.
    long result = api.SSL_get_verify_result(s.Session);
    if (verify && result != X509_V_OK)
        error = std::string("certificate verify failed: ") + api.X509_verify_cert_error_string(result);
    else
        error = OpenSslErrors();
    api.ERR_clear_error();
    return false;
}

int64_t TTlsClient::Read(char* buffer, int64_t size, std::string& error)
{
    SSL* session = m_State->Session;
    // Without a session (no handshake, or one that failed before SSL_new) a read is an end of
    // data.
    if (!session)
        return 0;
    OpenSsl().ERR_clear_error();
    // SSL_read takes an int, so larger requests are clamped to INT_MAX; the caller reads again for
    // the rest.
    int n = OpenSsl().SSL_read(session, buffer, static_cast<int>(size > INT_MAX ? INT_MAX : size));
    if (n > 0)
        return n;
    const TOpenSsl& api = OpenSsl();
    int code = api.SSL_get_error(session, n);
    // The close message arrived: a clean end, and CutShort stays false.
    if (code == SSL_ERROR_ZERO_RETURN)
        return 0;
    // The transport ended without the close message: reported as OpenSSL 1.1 did (a system call error with an
    // empty queue) or as 3.x does (its own reason).
    bool eof = code == SSL_ERROR_SYSCALL && api.ERR_peek_error() == 0 && n == 0;
#ifdef SSL_R_UNEXPECTED_EOF_WHILE_READING
    eof = eof || (code == SSL_ERROR_SSL && ERR_GET_REASON(api.ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING);
#endif
    // Every path from here, the cut included, stops Shutdown from sending a close message on this
    // session.
    m_State->Broken = true;
    if (eof) {
        // A cut reads as 0 like a clean end; CutShort tells the two apart. The cleared queue keeps
        // its reason out of later error texts.
        m_State->CutShort = true;
        api.ERR_clear_error();
        return 0;
    }
    error = OpenSslErrors();
    return -1;
}

bool TTlsClient::CutShort() const { return m_State->CutShort; }

int64_t TTlsClient::Write(const char* data, int64_t size, std::string& error)
{
    SSL* session = m_State->Session;
    if (!session) {
        error = "no TLS session";
        return -1;
    }
    // SSL_write takes an int, so sizes over INT_MAX go in pieces. 3,221,225,472 bytes are sent as
    // 2,147,483,647 and then 1,073,741,825.
    int64_t done = 0;
    while (done < size) {
        OpenSsl().ERR_clear_error();
        int chunk = static_cast<int>(size - done > INT_MAX ? INT_MAX : size - done);
        int n = OpenSsl().SSL_write(session, data + done, chunk);
        // Any failure ends the whole write with -1; bytes sent by earlier pieces are not reported.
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
    const TOpenSsl& api = OpenSsl();
    // SSL_pending counts decrypted bytes only. SSL_has_pending also sees bytes read ahead
    // (read-ahead is on since Handshake), and those are answered as 1 because their decrypted
    // length is not known yet.
    int64_t ready = api.SSL_pending(session);
    // Bytes read ahead but not yet decrypted count too: the socket may have nothing more to give for them.
    return ready > 0 ? ready : api.SSL_has_pending(session) ? 1 : 0;
}

void TTlsClient::Shutdown()
{
    // The close message goes only on a finished, unbroken handshake, and only once, without
    // waiting for the peer's reply.
    if (m_State->Session && !m_State->Broken && OpenSsl().SSL_is_init_finished(m_State->Session))
        OpenSsl().SSL_shutdown(m_State->Session);
    // Errors from an ignored shutdown are cleared so they cannot appear in a later error text.
    OpenSsl().ERR_clear_error();
}
