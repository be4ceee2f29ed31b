// socket.h - TCP sockets as the internet clients see them: POSIX sockets behind a handful of calls.
//
// Every call answers with a result and, on failure, an error number in the numbering the clients report: the
// WinSock numbers (10061 for a refused connection, 11001 for a host that is not found, ...), mapped once here from
// errno and the resolver's codes. Handles are plain descriptors (-1 for none), opened with close-on-exec, always in
// blocking mode; waits are separate calls (WaitSocket) so that the caller decides how long to wait and in what
// steps. SIGPIPE is never raised: a send to a closed peer fails with WSAECONNRESET instead.
//
// Addresses are kept as TSocketAddress, large enough for IPv4 and IPv6. Name lookup goes through getaddrinfo and
// gives every address in the resolver's order; a dotted IPv4 or a bracket-less IPv6 literal needs no resolver.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// WinSock error numbers used by the clients themselves.
inline constexpr uint32_t kWsaEINTR = 10004;
inline constexpr uint32_t kWsaEWOULDBLOCK = 10035;
inline constexpr uint32_t kWsaENOTCONN = 10057;
inline constexpr uint32_t kWsaETIMEDOUT = 10060;
inline constexpr uint32_t kWsaECONNREFUSED = 10061;
inline constexpr uint32_t kWsaHOST_NOT_FOUND = 11001;

struct TSocketAddress {
    unsigned char Bytes[128] = {}; // a sockaddr_storage
    uint32_t Length = 0;           // 0: no address

    int Family() const;
    uint16_t Port() const;
    void SetPort(uint16_t port);
    // The IPv4 address in network order; 0xFFFFFFFF for an IPv6 address or none.
    uint32_t Ipv4() const;
    // "127.0.0.1", "::1"; "" for none.
    std::string Text() const;
};

// The WinSock number for an errno value (EAGAIN -> 10035, ECONNREFUSED -> 10061, EPIPE -> 10054, ...); a value
// WinSock has no counterpart for gives 10022 (WSAEINVAL).
uint32_t WinSockErrorOf(int errno_value);
// The symbolic WinSock name of a number ("WSAECONNREFUSED"), "UNKNOWN ERROR" for any other number.
std::string SocketErrorName(uint32_t code);

// Name lookup: every TCP address of the name, IPv4 and IPv6, in the resolver's order. False with the error (11001
// for an unknown name) when there is none; an empty name has none.
bool ResolveHost(std::string_view name, uint16_t port, std::vector<TSocketAddress>& out, uint32_t& error);
// "a.b.c.d" for a network-order IPv4 address.
std::string Ipv4Text(uint32_t address);
// The first address of this computer's own host name, or "127.0.0.1".
std::string OwnHostAddress();

// Creation and connection. Each returns false (or -1) with the error on failure.
int CreateStreamSocket(int family, uint32_t& error);
bool ConnectSocket(int handle, const TSocketAddress& address, uint32_t& error);
void CloseSocket(int handle);
// Binds to every local address (IPv4, or IPv6 with IPv4 mapped when the handle is IPv6) at the port and listens.
bool BindSocket(int handle, uint16_t port, uint32_t& error);
bool ListenSocket(int handle, int backlog, uint32_t& error);
// -1 on failure; peer receives the peer's address.
int AcceptSocket(int handle, TSocketAddress& peer, uint32_t& error);
// The port a bound handle has; 0 when unknown.
uint16_t LocalPort(int handle);

// Waits up to ms milliseconds for the handle to become readable (or writable): 1 ready, 0 nothing, -1 failure
// with the error. A peer that closed or reset counts as readable, so the following receive reports it.
int WaitSocket(int handle, bool for_write, int ms, uint32_t& error);
// One receive of at most size bytes: the count, 0 when the peer closed, -1 with the error. peek leaves the data
// queued.
int64_t ReceiveSocket(int handle, char* buffer, int64_t size, bool peek, uint32_t& error);
// One send: the count taken, -1 with the error.
int64_t SendSocket(int handle, const char* data, int64_t size, uint32_t& error);
// The peer's address; false with the error (10057 when not connected).
bool PeerAddress(int handle, TSocketAddress& peer, uint32_t& error);
// The local address of a connected handle; false when it cannot be read.
bool LocalAddressOf(int handle, TSocketAddress& local);
