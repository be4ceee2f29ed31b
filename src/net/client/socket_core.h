// socket_core.h - TgSocket, the blocking TCP client and server socket every internet client is built on, and the
// EgSocket family of exceptions it raises.
//
// One object owns one socket handle. It looks names up, connects, binds and listens, accepts, sends and receives,
// reads lines, and receives into strings and files; every step is reported as a short trace line ("rtn>", "suc>",
// "err>", "nfo>", "dbg>", "cmd>", "res>" followed by the text) through OnStatus, filtered by TraceLevel (2 results
// and protocol traffic, 4 routine steps, 8 detail). Failures raise an exception of the EgSocket family after
// recording LastError and calling OnSocketError with the WinSock number and name.
//
// Waiting. Every receive, peek and send first waits for the handle to be ready, in up to Timeout waits of one
// second each (no wait at all when Timeout is 0 or less: the call then blocks in the system). A wait that runs out
// raises ESocketTimeout ("socket timeout" for receiving, "Send Timeout" for sending) and sets TimedOut. OnIdle,
// when set, is asked after each empty second and may end the wait early as a time-out.
//
// Transfers. TransferTimeout, when above 0, bounds a whole transfer in seconds, however the bytes trickle in: a
// TTransferScope starts the clock (the outermost scope only), and every wait inside it ends at that point at the
// latest, raising ESocketTimeout as a wait that ran out does. Timeout still bounds each wait on its own.
//
// Limits. What a peer sends is held in memory only up to a limit: ReadLine refuses a line longer than
// MaxLineLength bytes, ReceiveAppend / ReceiveString more than MaxReceiveSize bytes in all (0 turns a limit off).
// Past a limit the read raises ESocketError 10040 (WSAEMSGSIZE) after the trace "err>" + what was too long; the
// connection is then in the middle of the data and is best closed. Receiving into a file has no limit.
//
// Addresses. Name lookup goes through the system resolver and knows IPv4 and IPv6; a connect tries each address
// the resolver gives, in order, until one answers. Address keeps the IPv4 address in network order (all bits set
// for an IPv6 peer or none); PeerAddress and AddressText work for both.
//
// Transport. Receives and sends go through the protected RawReceive / RawSend / DataPending, which a subclass may
// replace to put a layer (TLS) between the socket and the protocol: line reading, counters, callbacks and traces
// then work unchanged on the decrypted bytes.
//
// The Japanese trace texts are kept here as UTF-8 and converted to the engine's code page once.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/socket.h"

class TSafeFileStream;

// ---- Exceptions ----

class EgSocket : public std::runtime_error
{
public:
    explicit EgSocket(const std::string& message) : std::runtime_error(message) {}
};

// "socket error no." + the WinSock number; number 0 when a progress callback asked to stop.
class ESocketError : public EgSocket
{
public:
    explicit ESocketError(uint16_t code) : EgSocket("socket error no." + std::to_string(code)), ErrorCode(code) {}
    uint16_t ErrorCode;
};

// A protocol reply that means failure (an HTTP status of 400 and above, say).
class EProtocolError : public EgSocket
{
public:
    EProtocolError(std::string protocol, uint16_t code, const std::string& reply_text)
        : EgSocket(reply_text), Code(code), ReplyText(reply_text), Protocol(std::move(protocol))
    {
    }
    uint16_t Code;
    std::string ReplyText;
    std::string Protocol;
};

// A name that cannot be resolved ("not found " + name), or a socket that is not connected.
class ETCPIPError : public EgSocket
{
public:
    ETCPIPError(const std::string& message, uint32_t address) : EgSocket(message), Address(address) {}
    uint32_t Address;
};

class ESocketTimeout : public EgSocket
{
public:
    using EgSocket::EgSocket;
};

class ESocketCancel : public EgSocket
{
public:
    ESocketCancel() : EgSocket("cancel") {}
};

class EProtocolBusy : public EgSocket
{
public:
    EProtocolBusy() : EgSocket("protocol busy") {}
};

class ELocalError : public EgSocket
{
public:
    using EgSocket::EgSocket;
};

// A failed bind or listen; the message is the WinSock error name.
class EBindError : public EgSocket
{
public:
    using EgSocket::EgSocket;
};

// ---- The socket ----

class TgSocket
{
public:
    // The peer states PeerState answers.
    enum : int32_t { kNoHandle = 0, kNotConnected = 1, kPeerConnected = 2, kPeerUnknown = 3 };
    // The most lookups a connect makes when OnInvalidHost keeps asking for another.
    static constexpr int32_t kMaxLookups = 5;
    static constexpr int64_t kDefaultMaxLineLength = int64_t(1) << 20;   // 1 MiB
    static constexpr int64_t kDefaultMaxReceiveSize = int64_t(64) << 20; // 64 MiB

    explicit TgSocket(int32_t buffer_size = 65536);
    // Wraps an accepted connection handle: Timeout 120, connected, the peer's address read from the handle.
    static TgSocket* CreateFromHandle(int handle, int32_t buffer_size = 65536);
    virtual ~TgSocket();
    TgSocket(const TgSocket&) = delete;
    TgSocket& operator=(const TgSocket&) = delete;

    // ---- State ----
    bool Cancelled = false;
    bool TimedOut = false;
    int64_t BytesRead = 0;
    int64_t BytesWritten = 0;
    int64_t BytesTotal = 0;
    bool Connected = false;
    int Handle = -1;
    std::string Host;
    uint32_t LastError = 0;
    uint16_t Port = 0;
    std::string Proxy;
    uint32_t ReplyCode = 0;
    int32_t TraceLevel = 2;
    std::string ReplyText;
    int32_t Timeout = 30;
    std::string LastResponse;
    uint32_t Address = 0xFFFFFFFFu;
    int32_t BufferSize;
    bool AtEofFlag = false;
    TSocketAddress PeerAddress;
    bool Listening = false;
    uint16_t ConnectedPort = 0;
    // Limits and the time a whole transfer may take (see above); 0 turns each off.
    int64_t MaxLineLength = kDefaultMaxLineLength;
    int64_t MaxReceiveSize = kDefaultMaxReceiveSize;
    int32_t TransferTimeout = 0;

    // ---- Callbacks (each called only when set) ----
    std::function<void(TgSocket&)> OnConnect;
    std::function<void(TgSocket&)> OnConnectFailed;
    std::function<void(bool& reconnect)> OnNotConnected;
    std::function<void(TgSocket&)> OnDisconnect;
    std::function<void(TgSocket&, uint16_t code, const std::string& name)> OnSocketError;
    std::function<void(TgSocket&)> OnHostResolved;
    std::function<void(bool& retry)> OnInvalidHost;
    std::function<void(TgSocket&, int64_t count, bool& stop)> OnRead;
    std::function<void(TgSocket&, int64_t count, bool& stop)> OnWrite;
    std::function<void(TgSocket&)> OnDataAvailable;
    std::function<void(TgSocket&, const std::string& line)> OnStatus;
    std::function<void(TgSocket&, int handle, const TSocketAddress& peer)> OnAccept;
    std::function<void(TgSocket&, bool& stop)> OnIdle;

    // ---- Tracing ----
    // Reports the line through OnStatus when TraceLevel >= level; an exception of the callback is swallowed.
    virtual void Trace(const std::string& line, int32_t level);
    // Whether a line of the level would be reported (lets callers skip building it).
    bool Tracing(int32_t level) const { return OnStatus && TraceLevel >= level; }

    // ---- Connection ----
    virtual void Connect() { ConnectHost(Host, Port); }
    void ConnectHost(const std::string& host, uint16_t port);
    virtual void Disconnect();
    void EnsureConnected();
    // Sets Cancelled, disconnects and raises ESocketCancel.
    [[noreturn]] void Cancel();
    [[noreturn]] void Abort() { Cancel(); }
    bool IsConnected();
    int32_t PeerState(int handle) const;
    // The local address of the connection, or of this computer when not connected.
    std::string LocalAddress();
    // "127,0,0,1," and "4,1" for port 1025: the address and port texts of the FTP port command.
    std::string PortAddressText();
    std::string PortNumberText() const;

    // ---- Server side ----
    // Closes the handle, makes a new socket, binds it to Port on every local address and listens.
    void Listen();
    int Accept() { return AcceptOn(Handle); }
    int AcceptOn(int handle);
    void BindAndListen(int& handle, uint16_t port);
    void BindRandomPort(int& handle, uint16_t base_port, uint16_t& port, uint16_t range);

    // ---- Receiving ----
    // Waits, then one receive of at most size bytes: the count, 0 when the peer closed (the handle is closed).
    int64_t Recv(int& handle, char* buffer, int64_t size);
    // As Recv, but the bytes stay queued: no counters, no trace, no OnRead.
    int64_t Peek(int& handle, char* buffer, int64_t size);
    int64_t Read(char* buffer, int64_t size) { return Recv(Handle, buffer, size); }
    virtual bool AtEof(int handle);
    void SetEof(int handle, bool value);
    // 0 when nothing is ready within 10 ms; else bit 1 readable (OnDataAvailable is called), 2 writable, 4 error.
    int32_t Poll();
    // Reads one line without its terminator (CR LF, LF or a lone CR); "" at the end of the data. A CR LF pair found
    // anywhere in the block peeked wins over an earlier lone LF; a CR that is the last byte to have arrived waits for
    // the next byte, so that a CR LF split across packets ends one line only. A line longer
    // than max_length bytes raises ESocketError 10040 (WSAEMSGSIZE); 0 means no limit.
    void ReadLineOn(int& handle, std::string& line, size_t max_length = 0);
    void ReadLine(std::string& line) { ReadLineOn(Handle, line, LimitOf(MaxLineLength)); }
    void ReadResponse(std::string& line);
    // Appends count bytes (-1: until the peer closes) to text; text may not grow past MaxReceiveSize.
    void ReceiveAppend(std::string& text, int64_t count);
    // Appends received bytes to text within MaxReceiveSize (what = the name of the data, for the trace).
    void AppendReceived(std::string& text, const char* data, size_t size, const char* what = "data");
    std::string ReceiveString(int64_t count);
    // Writes what arrives to the stream from position on: count bytes, or until the peer closes with -1.
    void ReceiveToStreamAt(int& handle, TSafeFileStream& stream, int64_t position, int64_t count);
    // Receives into the file until the peer closes; an existing file is replaced only once all of it arrived.
    void ReceiveToFile(const std::string& file_name);
    // Passes what arrives to the sink in blocks: count bytes, or until the peer closes with -1. Answers the
    // bytes passed.
    int64_t ReceiveToSink(int& handle, const std::function<void(const char*, size_t)>& sink, int64_t count);

    // ---- Sending ----
    // Sends all of the data in chunks of at most BufferSize bytes; the count of the last chunk (0 for none).
    int64_t Send(int& handle, const char* data, int64_t length);
    void SendText(const std::string& text) { Send(Handle, text.data(), static_cast<int64_t>(text.size())); }
    void SendLine(const std::string& text) { SendText(text + "\r\n"); }
    void SendStreamFrom(int& handle, TSafeFileStream& stream, int64_t position, int64_t count);
    // Sends the whole file; nothing when it does not exist.
    void SendFile(const std::string& file_name);
    void SendCommand(const std::string& command, bool already_sent);
    void SendCommandReadLines(const std::string& command, std::string& text);

    // ---- Transfers ----
    // Starts the clock of TransferTimeout unless one runs already; true when this call started it.
    bool BeginTransfer();
    void EndTransfer() { m_DeadlineMs = 0; }
    // Whether the data that just ended ended as the transport says it should (a TLS close message, say); a plain
    // socket cannot tell a close from a cut and always answers true.
    virtual bool EndedCleanly() const { return true; }

    // ---- Helpers ----
    // A limit as the readers take it: 0 (none) for 0 or less.
    static size_t LimitOf(int64_t limit) { return limit > 0 ? static_cast<size_t>(limit) : 0; }
    // The system's handle closing, traced; the handle becomes -1.
    void CloseHandle(int& handle);
    int CreateSocket(int family = 2 /* IPv4 */);
    // The text of the file-system path the caller gives (CP932) as the OS takes it.
    static std::string NativePath(const std::string& file_name);

protected:
    // The transport under the waits: one receive or send, answering as the platform calls do.
    virtual int64_t RawReceive(int handle, char* buffer, int64_t size, bool peek, uint32_t& error);
    virtual int64_t RawSend(int handle, const char* data, int64_t size, uint32_t& error);
    // True when bytes can be read without waiting for the socket (decrypted data held by a layer).
    virtual bool DataPending(int handle) const
    {
        (void)handle;
        return false;
    }
    // Waits for the handle as the Timeout says; raises ESocketTimeout or ESocketError.
    void WaitFor(int handle, bool for_write);
    // Records the error, traces "err>" + what (level 2) and "dbg>" + name (level 8), calls OnSocketError.
    void ReportError(uint32_t code, const std::string& what);
    [[noreturn]] void RaiseSocketError(uint32_t code, const std::string& what);
    // ESocketError 10040 after the trace "err>" + what + " longer than " + limit + " bytes".
    [[noreturn]] void RaiseTooLong(const std::string& what, size_t limit);
    // ReadLineOn's reading: false (line emptied, nothing raised) when the line would pass max_length.
    bool ReadLimitedLine(int& handle, std::string& line, size_t max_length);
    std::vector<char> m_Buffer;

private:
    [[noreturn]] void RaiseTransferTimeout(bool for_write);
    int64_t m_DeadlineMs = 0; // the end of the running transfer on the steady clock, 0 when none runs
};

// Runs TransferTimeout's clock for the block it lives in (the outermost scope of a socket starts and ends it).
class TTransferScope
{
public:
    explicit TTransferScope(TgSocket& socket) : m_Socket(socket), m_Started(socket.BeginTransfer()) {}
    ~TTransferScope()
    {
        if (m_Started)
            m_Socket.EndTransfer();
    }
    TTransferScope(const TTransferScope&) = delete;
    TTransferScope& operator=(const TTransferScope&) = delete;

private:
    TgSocket& m_Socket;
    bool m_Started;
};

// A fixed text of the trace lines, given as a UTF-8 literal, in the engine's code page (converted once per
// literal and thread).
const std::string& CodePageText(const char* utf8_literal);
// The dotted form of a network-order IPv4 address.
std::string AddressText(uint32_t address);
// The network-order IPv4 address of a name: -1 (all bits set) for "" or a name without an IPv4 address.
uint32_t LookupHost(const std::string& name);
