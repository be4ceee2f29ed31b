// socket_posix.cpp - the socket seam on POSIX sockets: errno and resolver codes mapped to WinSock numbers.
#include "platform/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace {

// Bytes must hold a whole sockaddr_storage, because Family, ConnectSocket, AcceptSocket,
// PeerAddress and LocalAddressOf all copy sizeof(sockaddr_storage) bytes into or out of it.
static_assert(sizeof(TSocketAddress::Bytes) >= sizeof(sockaddr_storage));

struct TErrorName {
    uint32_t Code;
    const char* Name;
};

// Searched front to back by SocketErrorName; a number that is not listed here gets "UNKNOWN
// ERROR".
constexpr TErrorName kErrorNames[] = {
    {10004, "WSAEINTR"},           {10009, "WSAEBADF"},           {10013, "WSAEACCES"},
    {10014, "WSAEFAULT"},          {10022, "WSAEINVAL"},          {10024, "WSAEMFILE"},
    {10035, "WSAEWOULDBLOCK"},     {10036, "WSAEINPROGRESS"},     {10037, "WSAEALREADY"},
    {10038, "WSAENOTSOCK"},        {10039, "WSAEDESTADDRREQ"},    {10040, "WSAEMSGSIZE"},
    {10041, "WSAEPROTOTYPE"},      {10042, "WSAENOPROTOOPT"},     {10043, "WSAEPROTONOSUPPORT"},
    {10044, "WSAESOCKTNOSUPPORT"}, {10045, "WSAEOPNOTSUPP"},      {10046, "WSAEPFNOSUPPORT"},
    {10047, "WSAEAFNOSUPPORT"},    {10048, "WSAEADDRINUSE"},      {10049, "WSAEADDRNOTAVAIL"},
    {10050, "WSAENETDOWN"},        {10051, "WSAENETUNREACH"},     {10052, "WSAENETRESET"},
    {10053, "WSAECONNABORTED"},    {10054, "WSAECONNRESET"},      {10055, "WSAENOBUFS"},
    {10056, "WSAEISCONN"},         {10057, "WSAENOTCONN"},        {10058, "WSAESHUTDOWN"},
    {10059, "WSAETOOMANYREFS"},    {10060, "WSAETIMEDOUT"},       {10061, "WSAECONNREFUSED"},
    {10062, "WSAELOOP"},           {10063, "WSAENAMETOOLONG"},    {10064, "WSAEHOSTDOWN"},
    {10065, "WSAEHOSTUNREACH"},    {10066, "WSAENOTEMPTY"},       {10067, "WSAEPROCLIM"},
    {10068, "WSAEUSERS"},          {10069, "WSAEDQUOT"},          {10070, "WSAESTALE"},
    {10071, "WSAEREMOTE"},         {10091, "WSASYSNOTREADY"},     {10092, "WSAVERNOTSUPPORTED"},
    {10093, "WSANOTINITIALISED"},  {10101, "WSAEDISCON"},         {11001, "WSAHOST_NOT_FOUND"},
    {11002, "WSATRY_AGAIN"},       {11003, "WSANO_RECOVERY"},     {11004, "WSANO_DATA"},
};

// Several errno values share one WinSock number (EACCES and EPERM both give 10013, ECONNRESET and
// EPIPE both give 10054), so a WinSock number cannot be turned back into a single errno.
struct TErrnoCode {
    int Errno;
    uint32_t Code;
};

// The first matching entry wins. Where EWOULDBLOCK equals EAGAIN, its entry is never reached, but
// both give 10035 anyway.
constexpr TErrnoCode kErrnoCodes[] = {
    {EINTR, 10004},        {EBADF, 10009},           {EACCES, 10013},          {EPERM, 10013},
    {EFAULT, 10014},       {EINVAL, 10022},          {EMFILE, 10024},          {ENFILE, 10024},
    {EAGAIN, 10035},       {EWOULDBLOCK, 10035},     {EINPROGRESS, 10036},     {EALREADY, 10037},
    {ENOTSOCK, 10038},     {EDESTADDRREQ, 10039},    {EMSGSIZE, 10040},        {EPROTOTYPE, 10041},
    {ENOPROTOOPT, 10042},  {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},
    {EPFNOSUPPORT, 10046}, {EAFNOSUPPORT, 10047},    {EADDRINUSE, 10048},      {EADDRNOTAVAIL, 10049},
    {ENETDOWN, 10050},     {ENETUNREACH, 10051},     {ENETRESET, 10052},       {ECONNABORTED, 10053},
    {ECONNRESET, 10054},   {EPIPE, 10054},           {ENOBUFS, 10055},         {ENOMEM, 10055},
    {EISCONN, 10056},      {ENOTCONN, 10057},        {ESHUTDOWN, 10058},       {ETOOMANYREFS, 10059},
    {ETIMEDOUT, 10060},    {ECONNREFUSED, 10061},    {ELOOP, 10062},           {ENAMETOOLONG, 10063},
    {EHOSTDOWN, 10064},    {EHOSTUNREACH, 10065},    {ENOTEMPTY, 10066},       {EUSERS, 10068},
    {EDQUOT, 10069},       {ESTALE, 10070},          {EREMOTE, 10071},
};

// errno must be read straight after the failed call, because any call in between may overwrite it;
// every failure branch below calls this first.
uint32_t LastError() { return WinSockErrorOf(errno); }

} // namespace

int TSocketAddress::Family() const
{
    // Length 0 marks an empty address, and Bytes is not read for it, so an empty address never
    // reports a family left over in its bytes.
    if (Length == 0)
        return AF_UNSPEC;
    // Copying into a real sockaddr_storage reads ss_family through a properly aligned object
    // instead of casting the byte array.
    sockaddr_storage storage;
    std::memcpy(&storage, Bytes, sizeof storage);
    return storage.ss_family;
}

uint16_t TSocketAddress::Port() const
{
    if (Family() == AF_INET) {
        sockaddr_in in;
        std::memcpy(&in, Bytes, sizeof in);
        // The port is kept in network order: the bytes 0x1F 0x90 give 8080 after ntohs.
        return ntohs(in.sin_port);
    }
    if (Family() == AF_INET6) {
        sockaddr_in6 in6;
        std::memcpy(&in6, Bytes, sizeof in6);
        return ntohs(in6.sin6_port);
    }
    return 0;
}

void TSocketAddress::SetPort(uint16_t port)
{
    // Only the port field is written, at its offset in the matching struct; the address bytes stay
    // as they are, and an address with no family is left unchanged.
    uint16_t net = htons(port);
    if (Family() == AF_INET)
        std::memcpy(Bytes + offsetof(sockaddr_in, sin_port), &net, sizeof net);
    else if (Family() == AF_INET6)
        std::memcpy(Bytes + offsetof(sockaddr_in6, sin6_port), &net, sizeof net);
}

uint32_t TSocketAddress::Ipv4() const
{
    if (Family() != AF_INET)
        return 0xFFFFFFFFu;
    sockaddr_in in;
    std::memcpy(&in, Bytes, sizeof in);
    return in.sin_addr.s_addr;
}

std::string TSocketAddress::Text() const
{
    // Zero-filled, so that an address of any other family, or a failed inet_ntop, yields "".
    char text[INET6_ADDRSTRLEN] = {};
    if (Family() == AF_INET) {
        sockaddr_in in;
        std::memcpy(&in, Bytes, sizeof in);
        inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
    } else if (Family() == AF_INET6) {
        sockaddr_in6 in6;
        std::memcpy(&in6, Bytes, sizeof in6);
        inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
    }
    return text;
}

uint32_t WinSockErrorOf(int errno_value)
{
    for (const TErrnoCode& entry : kErrnoCodes)
        if (entry.Errno == errno_value)
            return entry.Code;
    // Any errno missing from the table, including 0, ends here.
    return 10022; // WSAEINVAL: a failure WinSock has no closer number for
}

std::string SocketErrorName(uint32_t code)
{
    for (const TErrorName& entry : kErrorNames)
        if (entry.Code == code)
            return entry.Name;
    return "UNKNOWN ERROR";
}

bool ResolveHost(std::string_view name, uint16_t port, std::vector<TSocketAddress>& out, uint32_t& error)
{
    out.clear();
    std::string host(name);
    // "[::1]" becomes "::1", so a bracketed IPv6 literal as written in a URL resolves like a bare
    // one.
    if (!host.empty() && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    // "[]" is empty after stripping. A name holding a NUL is refused because getaddrinfo would see
    // only the part before it.
    if (host.empty() || host.find('\0') != std::string::npos) {
        error = kWsaHOST_NOT_FOUND;
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* list = nullptr;
    // The port goes to getaddrinfo as a decimal service string, so each returned address already
    // carries it; 0 gives "0".
    std::string service = std::to_string(port);
    int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (rc != 0) {
        // EAI_NONAME and every code not listed fall to 11001. EAI_SYSTEM means errno holds the
        // real cause.
        switch (rc) {
        case EAI_AGAIN: error = 11002; break;
        case EAI_FAIL: error = 11003; break;
#ifdef EAI_NODATA
        case EAI_NODATA: error = 11004; break;
#endif
        case EAI_SYSTEM: error = LastError(); break;
        default: error = kWsaHOST_NOT_FOUND; break;
        }
        return false;
    }
    for (addrinfo* a = list; a; a = a->ai_next) {
        // Only IPv4 and IPv6 entries that fit Bytes are kept, in the resolver's order; duplicates
        // from the resolver are kept too.
        if ((a->ai_family != AF_INET && a->ai_family != AF_INET6) || a->ai_addrlen > sizeof(TSocketAddress::Bytes))
            continue;
        TSocketAddress address;
        std::memcpy(address.Bytes, a->ai_addr, a->ai_addrlen);
        address.Length = static_cast<uint32_t>(a->ai_addrlen);
        out.push_back(address);
    }
    // The list is released after copying and before the empty check, so both the success and the
    // failure path free it.
    freeaddrinfo(list);
    if (out.empty()) {
        // getaddrinfo succeeded, but every entry was skipped by the filter above.
        error = 11004;
        return false;
    }
    return true;
}

std::string Ipv4Text(uint32_t address)
{
    in_addr in{};
    in.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &in, text, sizeof text);
    return text;
}

std::string OwnHostAddress()
{
    char name[256] = {};
    // One byte is held back so the name stays NUL-terminated even when gethostname truncates it.
    if (gethostname(name, sizeof name - 1) == 0) {
        std::vector<TSocketAddress> found;
        uint32_t error = 0;
        // The first IPv4 address found is taken; a host with only IPv6 addresses, or a name that
        // does not resolve, gives the loopback text.
        if (ResolveHost(name, 0, found, error))
            for (const TSocketAddress& a : found)
                if (a.Family() == AF_INET)
                    return a.Text();
    }
    return "127.0.0.1";
}

int CreateStreamSocket(int family, uint32_t& error)
{
    // SOCK_CLOEXEC keeps the handle out of child processes started later.
    int handle = socket(family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (handle < 0) {
        error = LastError();
        return -1;
    }
    int one = 1;
    // TCP_NODELAY sends small writes at once instead of gathering them; if setting it fails, the
    // handle is still returned.
    setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return handle;
}

bool ConnectSocket(int handle, const TSocketAddress& address, uint32_t& error)
{
    sockaddr_storage storage;
    // The address is copied into an aligned sockaddr_storage before connect, while address.Length
    // gives the length for its family.
    std::memcpy(&storage, address.Bytes, sizeof storage);
    int rc;
    do
        rc = connect(handle, reinterpret_cast<sockaddr*>(&storage), address.Length);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        error = LastError();
        return false;
    }
    return true;
}

void CloseSocket(int handle)
{
    // A negative handle is ignored, so CloseSocket(-1) on an unopened slot does nothing.
    if (handle >= 0)
        close(handle);
}

bool BindSocket(int handle, uint16_t port, uint32_t& error)
{
    int one = 1;
    // SO_REUSEADDR lets a port whose earlier connections still linger be bound again; a failure
    // here is ignored.
    setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_storage storage{};
    socklen_t length = 0;
    socklen_t type_length = sizeof(int);
    int domain = AF_INET;
    // If SO_DOMAIN cannot be read, domain keeps its AF_INET default and the handle is bound as
    // IPv4.
    getsockopt(handle, SOL_SOCKET, SO_DOMAIN, &domain, &type_length);
    if (domain == AF_INET6) {
        int zero = 0;
        // With IPV6_V6ONLY off, one IPv6 handle also accepts IPv4 peers, which arrive as mapped
        // addresses.
        setsockopt(handle, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_addr = in6addr_any;
        in6->sin6_port = htons(port);
        length = sizeof(sockaddr_in6);
    } else {
        auto* in = reinterpret_cast<sockaddr_in*>(&storage);
        in->sin_family = AF_INET;
        in->sin_addr.s_addr = htonl(INADDR_ANY);
        // Port 0 lets the system pick a free port, which LocalPort then reads back.
        in->sin_port = htons(port);
        length = sizeof(sockaddr_in);
    }
    if (bind(handle, reinterpret_cast<sockaddr*>(&storage), length) != 0) {
        error = LastError();
        return false;
    }
    return true;
}

bool ListenSocket(int handle, int backlog, uint32_t& error)
{
    if (listen(handle, backlog) != 0) {
        error = LastError();
        return false;
    }
    return true;
}

int AcceptSocket(int handle, TSocketAddress& peer, uint32_t& error)
{
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    int accepted;
    do
        accepted = accept4(handle, reinterpret_cast<sockaddr*>(&storage), &length, SOCK_CLOEXEC);
    while (accepted < 0 && errno == EINTR);
    if (accepted < 0) {
        error = LastError();
        // On failure the peer is reset to an empty address (Length 0), so the caller never reads a
        // stale one.
        peer = TSocketAddress();
        return -1;
    }
    std::memcpy(peer.Bytes, &storage, sizeof storage);
    peer.Length = length;
    int one = 1;
    // The accepted handle gets TCP_NODELAY set here, just like one made by CreateStreamSocket.
    setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return accepted;
}

// 0 covers both an unreadable address and a handle that is not bound yet.
uint16_t LocalPort(int handle)
{
    TSocketAddress local;
    if (!LocalAddressOf(handle, local))
        return 0;
    return local.Port();
}

int WaitSocket(int handle, bool for_write, int ms, uint32_t& error)
{
    pollfd p{};
    p.fd = handle;
    p.events = for_write ? POLLOUT : POLLIN;
    int rc = poll(&p, 1, ms);
    if (rc < 0) {
        // An interrupted wait reports 0, as a timeout does, so the caller's loop simply waits
        // again.
        if (errno == EINTR)
            return 0;
        error = LastError();
        return -1;
    }
    if (rc == 0)
        return 0;
    // POLLNVAL means the descriptor is not open, reported as 10038 (not a socket).
    if (p.revents & POLLNVAL) {
        error = 10038;
        return -1;
    }
    return 1; // readiness, a hang-up or an error: the following call reports which
}

int64_t ReceiveSocket(int handle, char* buffer, int64_t size, bool peek, uint32_t& error)
{
    ssize_t n;
    do
        n = recv(handle, buffer, static_cast<size_t>(size), peek ? MSG_PEEK : 0);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        error = LastError();
        return -1;
    }
    // 0 here is the peer's orderly close, which a caller must tell apart from -1.
    return n;
}

int64_t SendSocket(int handle, const char* data, int64_t size, uint32_t& error)
{
    ssize_t n;
    do
        n = send(handle, data, static_cast<size_t>(size), MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        error = LastError();
        return -1;
    }
    return n;
}

bool PeerAddress(int handle, TSocketAddress& peer, uint32_t& error)
{
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    // An unconnected handle fails with ENOTCONN, which becomes 10057.
    if (getpeername(handle, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
        error = LastError();
        return false;
    }
    std::memcpy(peer.Bytes, &storage, sizeof storage);
    peer.Length = length;
    return true;
}

bool LocalAddressOf(int handle, TSocketAddress& local)
{
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&storage), &length) != 0)
        return false;
    std::memcpy(local.Bytes, &storage, sizeof storage);
    local.Length = length;
    return true;
}
