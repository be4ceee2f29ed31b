// socket_core.cpp - TgSocket: lookup, connect, waits, receive, send, line reading, bind, listen and accept.
#include "net/client/socket_core.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <random>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/replace_file.h"

namespace {

// Returns the cached code-page text of a literal. The reference stays valid while the calling
// thread runs, so trace lines can concatenate it directly.
const std::string& Ja(const char* utf8) { return CodePageText(utf8); }

// Fixed texts.
constexpr const char* kCloseSuffix = ")をcloseします";
constexpr const char* kReadSuffix = " bytes読み込みました";
constexpr const char* kReadPrefix = "dbg>socketから ";
constexpr const char* kWritePrefix = "dbg>socketに ";
constexpr const char* kWriteSuffix = " bytes書き込みました";
constexpr const char* kCreating = "rtn>socketを作成します";
constexpr const char* kCreated = ")を作成しました";
constexpr const char* kCreateFailed = "err>socketの作成に失敗しました";
constexpr const char* kLookingUp = "を探しています";
constexpr const char* kNotFound = "が見つかりません";
constexpr const char* kFound = "が見つかりました";
constexpr const char* kConnecting = "にconnectします";
constexpr const char* kConnectFailed = "にconnect失敗しました";
constexpr const char* kConnected = "にconnect成功しました";
constexpr const char* kDisconnecting = "から切断します";
constexpr const char* kBindFailed = "でbind失敗しました";
constexpr const char* kBound = "でbind成功しました";
constexpr const char* kListening = "rtn>listenを開始します";
constexpr const char* kListenFailed = "err>listen失敗しました";
constexpr const char* kListened = "suc>listen成功しました";
constexpr const char* kRangeMark = "～";
constexpr const char* kRangeBind = "の範囲でbindを開始します";
constexpr const char* kAccepting = "rtn>acceptを開始します";
constexpr const char* kAcceptFailed = "err>acceptに失敗しました";
constexpr const char* kAccepted = "suc>acceptに成功しました";
constexpr const char* kReceived = ")を受け取りました";

// These texts go into exceptions and traces as they are; unlike the texts above, they do not pass
// through Ja.
constexpr const char* kRecvTimeout = "socket timeout";
constexpr const char* kSendTimeout = "Send Timeout";
constexpr const char* kNotConnectedText = "not connected";
constexpr const char* kNotFoundPrefix = "not found ";
constexpr const char* kFileWriteFailed = "write error: ";
// ReadLimitedLine peeks the incoming data in blocks of this many bytes, so it looks for a line end
// at most 1024 bytes at a time.
constexpr size_t kPeekSize = 1024;

// Milliseconds on the steady clock, which wall-clock changes cannot move; the transfer deadline is
// kept on this scale.
int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

const std::string& CodePageText(const char* utf8)
{
    // The texts are few literals; a deque keeps every converted text where it is while more are added.
    struct TEntry {
        const char* Key;
        std::string Text;
    };
    // Entries are matched by pointer, not by content: the same literal always finds its entry, but
    // two different pointers to equal text each get one. Being thread_local, the cache needs no
    // lock. A deque is used because push_back leaves the references already handed out valid.
    static thread_local std::deque<TEntry> cache;
    for (const TEntry& e : cache)
        if (e.Key == utf8)
            return e.Text;
    cache.push_back({utf8, Utf8ToCp932(utf8)});
    return cache.back().Text;
}

std::string AddressText(uint32_t address) { return Ipv4Text(address); }

uint32_t LookupHost(const std::string& name)
{
    std::vector<TSocketAddress> found;
    uint32_t error = 0;
    // Port 0 is passed because only the address is wanted. A failed lookup and a name whose
    // addresses all lack an IPv4 form both answer all bits set.
    if (!ResolveHost(name, 0, found, error))
        return 0xFFFFFFFFu;
    for (const TSocketAddress& a : found)
        if (a.Ipv4() != 0xFFFFFFFFu)
            return a.Ipv4();
    // Reached when every resolved address answers all bits set for Ipv4(), as an IPv6-only name
    // does.
    return 0xFFFFFFFFu;
}

// A size of 0 or less falls back to 65536. m_Buffer then bounds each block that ReceiveToSink and
// SendStreamFrom move.
TgSocket::TgSocket(int32_t buffer_size) : BufferSize(buffer_size > 0 ? buffer_size : 65536)
{
    m_Buffer.resize(static_cast<size_t>(BufferSize));
}

TgSocket* TgSocket::CreateFromHandle(int handle, int32_t buffer_size)
{
    // Allocated with new; the caller owns the returned object.
    auto* socket = new TgSocket(buffer_size);
    socket->Timeout = 120;
    socket->Handle = handle;
    uint32_t error = 0;
    // If the handle is negative or the peer address cannot be read, Address keeps all bits set and
    // the port comes from the unread PeerAddress. The object is marked connected either way.
    if (handle >= 0 && ::PeerAddress(handle, socket->PeerAddress, error))
        socket->Address = socket->PeerAddress.Ipv4();
    socket->ConnectedPort = socket->PeerAddress.Port();
    socket->Connected = true;
    return socket;
}

TgSocket::~TgSocket()
{
    // Cleared first so that Disconnect's trace cannot call back into a caller that may already be
    // gone; OnDisconnect is still called when set. Exceptions are swallowed because a destructor
    // must not throw.
    OnStatus = nullptr;
    try {
        if (Connected)
            Disconnect();
        else
            CloseHandle(Handle);
    } catch (...) {
    }
}

void TgSocket::Trace(const std::string& line, int32_t level)
{
    // Tracing also checks that OnStatus is set, so the call below never runs on an empty function.
    if (!Tracing(level))
        return;
    try {
        OnStatus(*this, line);
    } catch (...) {
    }
}

std::string TgSocket::NativePath(const std::string& file_name) { return Cp932ToUtf8(file_name); }

void TgSocket::ReportError(uint32_t code, const std::string& what)
{
    LastError = code;
    Trace(what, 2);
    // The error's name becomes a second trace line at level 8, after the caller's text at level 2.
    if (Tracing(8))
        Trace("dbg>" + SocketErrorName(code), 8);
    if (OnSocketError)
        OnSocketError(*this, static_cast<uint16_t>(code), SocketErrorName(code));
}

void TgSocket::RaiseSocketError(uint32_t code, const std::string& what)
{
    ReportError(code, what);
    // The code is cut to 16 bits for the exception, as it is for OnSocketError.
    throw ESocketError(static_cast<uint16_t>(code));
}

// ---- Connection ----

void TgSocket::CloseHandle(int& handle)
{
    // -1 marks no handle, so closing twice is harmless. The handle is reset through the reference,
    // so the caller's variable also reads -1.
    if (handle == -1)
        return;
    if (Tracing(4))
        Trace("rtn>socket(" + std::to_string(handle) + Ja(kCloseSuffix), 4);
    CloseSocket(handle);
    handle = -1;
}

int TgSocket::CreateSocket(int family)
{
    Trace(Ja(kCreating), 4);
    uint32_t error = 0;
    int handle = CreateStreamSocket(family, error);
    // Does by hand what ReportError does, except that the error name is traced at level 8 without
    // the "dbg>" prefix.
    if (handle < 0) {
        LastError = error;
        Trace(Ja(kCreateFailed), 2);
        Trace(SocketErrorName(error), 8);
        if (OnSocketError)
            OnSocketError(*this, static_cast<uint16_t>(error), SocketErrorName(error));
        throw ESocketError(static_cast<uint16_t>(error));
    }
    if (Tracing(8))
        Trace("dbg>socket(" + std::to_string(handle) + Ja(kCreated), 8);
    return handle;
}

void TgSocket::ConnectHost(const std::string& host, uint16_t port)
{
    if (Connected)
        Disconnect();
    std::vector<TSocketAddress> addresses;
    // Each failed lookup asks OnInvalidHost whether to try again. Without the callback, or when it
    // leaves retry false, the first failure throws. A callback that always says retry gets
    // kMaxLookups (5) lookups, and the fifth failure throws with Address all bits set.
    for (int32_t lookups = 1;; ++lookups) {
        Trace("rtn>" + host + Ja(kLookingUp), 4);
        uint32_t error = 0;
        if (ResolveHost(host, port, addresses, error)) {
            // Address takes the first resolved address; each connect attempt below replaces it
            // again.
            Address = addresses.front().Ipv4();
            Trace("suc>" + host + Ja(kFound), 2);
            if (OnHostResolved)
                OnHostResolved(*this);
            break;
        }
        Address = 0xFFFFFFFFu;
        LastError = error;
        Trace("err>" + host + Ja(kNotFound), 2);
        bool retry = false;
        if (OnInvalidHost)
            OnInvalidHost(retry);
        if (OnSocketError)
            OnSocketError(*this, static_cast<uint16_t>(error), SocketErrorName(error));
        if (!retry || lookups >= kMaxLookups)
            throw ETCPIPError(kNotFoundPrefix + host, Address);
    }

    // Each address in the resolver's order until one answers; the last failure is the one raised.
    for (size_t i = 0; i < addresses.size(); ++i) {
        const TSocketAddress& target = addresses[i];
        // The previous attempt's socket is closed before a new one is made, so failed attempts
        // leave no handle open. The family comes from each address, so one list can hold IPv4 and
        // IPv6 entries.
        CloseHandle(Handle);
        Handle = CreateSocket(target.Family());
        PeerAddress = target;
        Address = target.Ipv4();
        Trace("rtn>" + Host + Ja(kConnecting), 4);
        uint32_t error = 0;
        std::string where = Host + "(" + target.Text() + "):" + std::to_string(port);
        if (!::ConnectSocket(Handle, target, error)) {
            LastError = error;
            Trace("err>" + where + Ja(kConnectFailed), 2);
            // Failures before the last are only traced; OnConnectFailed and OnSocketError hear of
            // the final one only.
            if (i + 1 < addresses.size())
                continue;
            if (OnConnectFailed)
                OnConnectFailed(*this);
            if (OnSocketError)
                OnSocketError(*this, static_cast<uint16_t>(error), SocketErrorName(error));
            throw ESocketError(static_cast<uint16_t>(error));
        }
        ConnectedPort = port;
        Trace("suc>" + where + Ja(kConnected), 2);
        break;
    }
    // A new connection starts with no end-of-data mark left from the previous one.
    AtEofFlag = false;
    Connected = true;
    if (OnConnect)
        OnConnect(*this);
}

void TgSocket::Disconnect()
{
    // The trace appears only when a connection was up, but OnDisconnect is called on every call.
    if (Connected)
        Trace("nfo>" + Host + ":" + std::to_string(ConnectedPort) + Ja(kDisconnecting), 2);
    CloseHandle(Handle);
    Handle = -1;
    Address = 0xFFFFFFFFu;
    Connected = false;
    if (OnDisconnect)
        OnDisconnect(*this);
}

void TgSocket::EnsureConnected()
{
    if (Connected)
        return;
    bool reconnect = false;
    // OnNotConnected may ask for a reconnect, done through the virtual Connect with Host and Port.
    // Otherwise the call fails as WSAENOTCONN.
    if (OnNotConnected)
        OnNotConnected(reconnect);
    if (reconnect) {
        Connect();
        return;
    }
    LastError = kWsaENOTCONN;
    if (OnSocketError)
        OnSocketError(*this, static_cast<uint16_t>(kWsaENOTCONN), SocketErrorName(kWsaENOTCONN));
    throw ETCPIPError(kNotConnectedText, Address);
}

void TgSocket::Cancel()
{
    // Throws whether or not a connection was up; Cancelled stays set for the caller to read.
    Cancelled = true;
    Trace("nfo>cancel", 2);
    if (Connected)
        Disconnect();
    throw ESocketCancel();
}

int32_t TgSocket::PeerState(int handle) const
{
    if (handle == -1)
        return kNoHandle;
    TSocketAddress peer;
    uint32_t error = 0;
    // Reading the peer's address serves as the probe: success means a peer is there, WSAENOTCONN
    // means none, and any other error is reported as unknown.
    if (::PeerAddress(handle, peer, error))
        return kPeerConnected;
    return error == kWsaENOTCONN ? kNotConnected : kPeerUnknown;
}

// The flag and the probe must both agree, so a peer that went away is noticed even while Connected
// is still true.
bool TgSocket::IsConnected() { return Connected && PeerState(Handle) == kPeerConnected; }

std::string TgSocket::LocalAddress()
{
    TSocketAddress local;
    if (Connected && Handle >= 0 && LocalAddressOf(Handle, local))
        return local.Text();
    // With no connection, or when the local address cannot be read, the answer is this computer's
    // own address.
    return OwnHostAddress();
}

std::string TgSocket::PortAddressText()
{
    std::string text = LocalAddress();
    std::replace(text.begin(), text.end(), '.', ',');
    return text + ",";
}

// The port's high and low bytes: port 50000 gives "195,80", since 195 × 256 + 80 = 50000.
std::string TgSocket::PortNumberText() const { return std::to_string(Port / 256) + "," + std::to_string(Port % 256); }

// ---- Server side ----

void TgSocket::Listen()
{
    // Any earlier handle is closed first. Listening is set only when bind and listen both succeed,
    // because either failure throws before this point.
    CloseHandle(Handle);
    Handle = CreateSocket();
    BindAndListen(Handle, Port);
    Listening = true;
}

void TgSocket::BindAndListen(int& handle, uint16_t port)
{
    uint32_t error = 0;
    if (!BindSocket(handle, port, error)) {
        ReportError(error, "err>port " + std::to_string(port) + Ja(kBindFailed));
        throw EBindError(SocketErrorName(error));
    }
    if (Tracing(4))
        Trace("suc>port " + std::to_string(port) + Ja(kBound), 4);
    Trace(Ja(kListening), 4);
    // A backlog of 5 pending connections.
    if (!ListenSocket(handle, 5, error)) {
        ReportError(error, Ja(kListenFailed));
        throw EBindError(SocketErrorName(error));
    }
    Trace(Ja(kListened), 4);
}

void TgSocket::BindRandomPort(int& handle, uint16_t base_port, uint16_t& port, uint16_t range)
{
    if (Tracing(4))
        Trace("rtn>port " + std::to_string(base_port) + Ja(kRangeMark) + std::to_string(base_port + range) +
                  Ja(kRangeBind),
              4);
    // One generator, seeded once from the system, serves every socket and call.
    static std::minstd_rand generator(std::random_device{}());
    // Makes up to range tries at random ports from base_port to base_port + range - 1, and a port
    // may come up more than once. With base 50000 and range 100 the candidates lie in
    // 50000..50099. A range of 0 makes no try, so the modulo below never divides by zero. On
    // success, port receives the bound number.
    for (uint16_t attempt = 0; attempt < range; ++attempt) {
        uint16_t candidate = static_cast<uint16_t>(base_port + generator() % range);
        uint32_t error = 0;
        if (BindSocket(handle, candidate, error)) {
            port = candidate;
            if (Tracing(4))
                Trace("suc>port " + std::to_string(candidate) + Ja(kBound), 4);
            break;
        }
        Trace("err>port " + std::to_string(candidate) + Ja(kBindFailed), 2);
        if (Tracing(8))
            Trace("dbg>" + SocketErrorName(error), 8);
    }
    Trace(Ja(kListening), 4);
    uint32_t error = 0;
    if (!ListenSocket(handle, 5, error)) {
        ReportError(error, Ja(kListenFailed));
        throw EBindError(SocketErrorName(error));
    }
    Trace(Ja(kListened), 4);
}

int TgSocket::AcceptOn(int handle)
{
    Trace(Ja(kAccepting), 4);
    uint32_t error = 0;
    // A negative listening handle gives -1 without calling the system, leaving LastError at 0.
    // PeerAddress is overwritten with the accepted peer's address.
    int accepted = handle < 0 ? -1 : AcceptSocket(handle, PeerAddress, error);
    // Failure answers -1 instead of throwing, unlike Listen and the bind calls.
    if (accepted < 0) {
        LastError = error;
        Trace(Ja(kAcceptFailed), 2);
        return -1;
    }
    Trace(Ja(kAccepted), 4);
    if (Tracing(8))
        Trace("dbg>socket(" + std::to_string(accepted) + Ja(kReceived), 8);
    if (OnAccept)
        OnAccept(*this, accepted, PeerAddress);
    // The accepted handle is not stored in this object; the caller or OnAccept decides what
    // becomes of it.
    return accepted;
}

// ---- Waiting ----

void TgSocket::WaitFor(int handle, bool for_write)
{
    TimedOut = false;
    // Without a transfer clock, there is no wait when Timeout is 0 or less (the system call blocks
    // instead), nor for a read when a layer already holds readable bytes.
    if (m_DeadlineMs == 0 && (Timeout <= 0 || (!for_write && DataPending(handle))))
        return;
    // The one-second steps of Timeout, each cut short where the transfer's end comes first.
    for (int32_t step = 0; Timeout <= 0 || step < Timeout; ++step) {
        int wait_ms = 1000;
        if (m_DeadlineMs != 0) {
            int64_t left = m_DeadlineMs - SteadyMs();
            if (left <= 0)
                RaiseTransferTimeout(for_write);
            if (!for_write && DataPending(handle))
                return;
            // Example: Timeout 30, TransferTimeout 10, and the transfer began 9.4 s ago. Left is
            // 600, so this step waits 600 ms. If nothing comes, the step is undone below, and the
            // next pass finds left <= 0 and raises the transfer time-out.
            wait_ms = static_cast<int>(std::min<int64_t>(left, 1000));
        }
        uint32_t error = 0;
        int rc = WaitSocket(handle, for_write, wait_ms, error);
        // A positive result means the handle is ready; a negative one means the wait failed, which
        // becomes ESocketError.
        if (rc > 0)
            return;
        if (rc < 0)
            RaiseSocketError(error, "err>socket error");
        if (wait_ms < 1000) { // the transfer's time ran out within this step
            // Undoing the step keeps a cut-short wait from counting as one of Timeout's seconds,
            // and it skips OnIdle.
            --step;
            continue;
        }
        if (OnIdle) {
            bool stop = false;
            OnIdle(*this, stop);
            // A stop from OnIdle ends the loop and falls through to the ordinary time-out below.
            if (stop)
                break;
        }
    }
    // Reached after Timeout empty seconds or after an OnIdle stop.
    LastError = kWsaETIMEDOUT;
    TimedOut = true;
    ReportError(kWsaETIMEDOUT, for_write ? "err>send timeout" : "err>recv timeout");
    throw ESocketTimeout(for_write ? kSendTimeout : kRecvTimeout);
}

void TgSocket::RaiseTransferTimeout(bool for_write)
{
    LastError = kWsaETIMEDOUT;
    TimedOut = true;
    ReportError(kWsaETIMEDOUT, "err>transfer timeout (" + std::to_string(TransferTimeout) + " s)");
    throw ESocketTimeout(for_write ? kSendTimeout : kRecvTimeout);
}

bool TgSocket::BeginTransfer()
{
    // A clock already running is left alone, and false tells a nested TTransferScope not to end
    // it. Example: TransferTimeout 60 sets the deadline 60000 ms after now.
    if (TransferTimeout <= 0 || m_DeadlineMs != 0)
        return false;
    m_DeadlineMs = SteadyMs() + int64_t(TransferTimeout) * 1000;
    return true;
}

int64_t TgSocket::RawReceive(int handle, char* buffer, int64_t size, bool peek, uint32_t& error)
{
    // The plain transport passes straight to the platform call.
    return ReceiveSocket(handle, buffer, size, peek, error);
}

int64_t TgSocket::RawSend(int handle, const char* data, int64_t size, uint32_t& error)
{
    return SendSocket(handle, data, size, error);
}

// ---- Receiving ----

bool TgSocket::AtEof(int handle)
{
    // The end-of-data flag belongs to Handle only. Any other handle is judged by the probe alone.
    if (handle != Handle)
        return PeerState(handle) != kPeerConnected;
    return AtEofFlag || PeerState(handle) != kPeerConnected;
}

void TgSocket::SetEof(int handle, bool value)
{
    // Calls for any other handle are ignored.
    if (handle == Handle)
        AtEofFlag = value;
}

int64_t TgSocket::Recv(int& handle, char* buffer, int64_t size)
{
    if (handle < 0) {
        // The peer closed earlier (the handle went with it): the end of the data, again. Never connected: an error.
        if (AtEofFlag && Connected)
            return 0;
        RaiseSocketError(kWsaENOTCONN, "err>socket error");
    }
    // The mark is set before waiting and cleared only when bytes arrive, so a wait that throws or
    // a would-block answer leaves it set.
    SetEof(handle, true);
    WaitFor(handle, false);
    uint32_t error = 0;
    int64_t n = RawReceive(handle, buffer, size, false, error);
    if (n < 0) {
        // To the caller, a would-block answer looks like the end of data, but the handle stays
        // open.
        if (error == kWsaEWOULDBLOCK)
            return 0;
        RaiseSocketError(error, "err>socket error");
    }
    if (n == 0) {
        SetEof(handle, true);
        // Closing through the reference sets the caller's handle to -1. The next call then takes
        // the first branch and answers 0 again while Connected is still true.
        CloseHandle(handle);
        return 0;
    }
    SetEof(handle, false);
    if (Tracing(8))
        Trace(Ja(kReadPrefix) + std::to_string(n) + Ja(kReadSuffix), 8);
    BytesRead += n;
    BytesTotal += n;
    if (OnRead) {
        bool stop = false;
        OnRead(*this, n, stop);
        // Stopping raises ESocketError with number 0, after the bytes were counted.
        if (stop)
            throw ESocketError(0);
    }
    return n;
}

int64_t TgSocket::Peek(int& handle, char* buffer, int64_t size)
{
    if (handle < 0) {
        if (AtEofFlag && Connected)
            return 0;
        RaiseSocketError(kWsaENOTCONN, "err>socket error");
    }
    SetEof(handle, true);
    WaitFor(handle, false);
    uint32_t error = 0;
    int64_t n = RawReceive(handle, buffer, size, true, error);
    if (n < 0) {
        if (error == kWsaEWOULDBLOCK)
            return 0;
        RaiseSocketError(error, "err>socket error");
    }
    if (n == 0) {
        // As in Recv, the handle is closed; the end mark set before the wait stays in place.
        CloseHandle(handle);
        return 0;
    }
    SetEof(handle, false);
    return n;
}

int32_t TgSocket::Poll()
{
    if (Handle < 0)
        return 0;
    uint32_t error = 0;
    int32_t bits = 0;
    // Bit 1 is set when a layer holds bytes or the socket becomes readable within 10 ms. The
    // writable and error checks that follow do not wait, and an error from the read check sets bit
    // 4.
    if (DataPending(Handle) || WaitSocket(Handle, false, 10, error) > 0)
        bits |= 1;
    if (WaitSocket(Handle, true, 0, error) > 0)
        bits |= 2;
    if (WaitSocket(Handle, false, 0, error) < 0)
        bits |= 4;
    if ((bits & 1) && OnDataAvailable)
        OnDataAvailable(*this);
    return bits;
}

void TgSocket::ReadLineOn(int& handle, std::string& line, size_t max_length)
{
    if (!ReadLimitedLine(handle, line, max_length))
        RaiseTooLong("line", max_length);
}

void TgSocket::RaiseTooLong(const std::string& what, size_t limit)
{
    RaiseSocketError(10040, "err>" + what + " longer than " + std::to_string(limit) + " bytes");
}

bool TgSocket::ReadLimitedLine(int& handle, std::string& line, size_t max_length)
{
    // The line is emptied first, so reaching the end of data before any byte yields "".
    line.clear();
    char peeked[kPeekSize];
    for (;;) {
        int64_t n = Peek(handle, peeked, static_cast<int64_t>(sizeof peeked));
        if (n <= 0)
            return true;
        std::string_view block(peeked, static_cast<size_t>(n));
        // A CR LF anywhere in the block comes first. Otherwise the first LF wins, and the first CR
        // counts only when the block has no LF. So "ab\ncd\r\n" gives "ab\ncd", and "a\rb\nc"
        // gives "a\rb".
        size_t cut = block.find("\r\n");
        size_t consume;
        bool open_cr = false; // a CR that ends the block: its LF may still be on the way
        if (cut != std::string_view::npos) {
            consume = cut + 2;
        } else if ((cut = block.find('\n')) != std::string_view::npos ||
                   (cut = block.find('\r')) != std::string_view::npos) {
            consume = cut + 1;
            // Only a CR that is the block's last byte stays open. For "abc\r", cut is 3 and
            // consume is 4, equal to the size, so the next byte is checked for an LF.
            open_cr = block[cut] == '\r' && consume == block.size();
        } else {
            // With no terminator, the whole block joins the line and the loop peeks again.
            cut = block.size();
            consume = block.size();
        }
        if (max_length != 0 && line.size() + cut > max_length) {
            // A line without end in sight: drop what was read rather than keep growing.
            line.clear();
            return false;
        }
        line.append(block.data(), cut);
        // The peeked bytes are removed for real through Recv, which counts them and calls OnRead.
        // If the peer closes midway, the line ends with what was collected.
        int64_t left = static_cast<int64_t>(consume);
        while (left > 0) {
            int64_t got = Recv(handle, peeked, left);
            if (got <= 0)
                return true;
            left -= got;
        }
        if (open_cr) {
            // A CR LF split between two packets is one line end, not a line end and an empty line.
            char next = 0;
            if (Peek(handle, &next, 1) == 1 && next == '\n')
                Recv(handle, &next, 1);
            return true;
        }
        // A block without a terminator ends the line only when the data has ended; otherwise more
        // is peeked.
        if (cut != block.size() || AtEof(handle))
            return true;
    }
}

void TgSocket::ReadResponse(std::string& line)
{
    ReadLine(line);
    // LastResponse is set even for an empty line; only the trace is skipped.
    LastResponse = line;
    if (!line.empty())
        Trace("res>" + line, 2);
}

int64_t TgSocket::ReceiveToSink(int& handle, const std::function<void(const char*, size_t)>& sink, int64_t count)
{
    int64_t total = 0;
    for (;;) {
        // A count of -1 reads until the peer closes; a count of 0 returns 0 without receiving.
        if (count >= 0 && total >= count)
            break;
        int64_t want = BufferSize;
        // Example: count 100000 with BufferSize 65536 asks for 65536 bytes, then 34464.
        if (count >= 0)
            want = std::min<int64_t>(want, count - total);
        int64_t n = Recv(handle, m_Buffer.data(), want);
        if (n > 0) {
            // An exception from the sink leaves this loop at once; the bytes it was given have
            // already been taken from the socket.
            sink(m_Buffer.data(), static_cast<size_t>(n));
            total += n;
        }
        // Recv answers 0 both when the peer closed and on a would-block answer, and either ends
        // the loop.
        if (n <= 0 || AtEof(handle))
            break;
    }
    return total;
}

void TgSocket::AppendReceived(std::string& text, const char* data, size_t size, const char* what)
{
    size_t limit = LimitOf(MaxReceiveSize);
    // The first test keeps the subtraction from wrapping below zero. Example: with limit 67108864
    // and a text of 67108854 bytes, there is room for 10 more, so a block of 20 raises before
    // anything is appended.
    if (limit != 0 && (text.size() > limit || size > limit - text.size()))
        RaiseTooLong(what, limit);
    text.append(data, size);
}

void TgSocket::ReceiveAppend(std::string& text, int64_t count)
{
    ReceiveToSink(Handle, [this, &text](const char* data, size_t size) { AppendReceived(text, data, size); }, count);
}

std::string TgSocket::ReceiveString(int64_t count)
{
    std::string text;
    ReceiveAppend(text, count);
    return text;
}

void TgSocket::ReceiveToStreamAt(int& handle, TSafeFileStream& stream, int64_t position, int64_t count)
{
    // The stream is positioned before the first byte. Each block must then be written whole; a
    // short write raises ELocalError with the path.
    if (stream.Seek(position, SEEK_SET) < 0)
        throw ELocalError(kFileWriteFailed + stream.Path());
    ReceiveToSink(
        handle,
        [&stream](const char* data, size_t size) {
            if (stream.Write(data, static_cast<int64_t>(size)) != static_cast<int64_t>(size))
                throw ELocalError(kFileWriteFailed + stream.Path());
        },
        count);
}

void TgSocket::ReceiveToFile(const std::string& file_name)
{
    TReplacingFile file;
    if (!file.Open(NativePath(file_name)))
        throw ELocalError(kFileWriteFailed + file_name);
    ReceiveToSink(
        Handle,
        [&](const char* data, size_t size) {
            if (!file.Write(std::string_view(data, size)))
                throw ELocalError(kFileWriteFailed + file_name);
        },
        -1);
    // This is checked before Commit, so a transport that cannot vouch for the end stops the file
    // before it is committed.
    if (!EndedCleanly()) {
        Trace("err>incomplete data: no close message", 2);
        throw EgSocket("incomplete data");
    }
    if (!file.Commit())
        throw ELocalError(kFileWriteFailed + file_name);
}

// ---- Sending ----

int64_t TgSocket::Send(int& handle, const char* data, int64_t length)
{
    if (handle < 0)
        RaiseSocketError(kWsaENOTCONN, "err>socket error");
    int64_t last = 0;
    // Example: length 150000 with BufferSize 65536 sends chunks of 65536, 65536 and 18928 bytes,
    // and 18928 is returned.
    for (int64_t offset = 0; offset < length;) {
        int64_t chunk = std::min<int64_t>(BufferSize, length - offset);
        // A chunk is sent whole: the system may take less than asked, and the rest follows at once.
        int64_t sent = 0;
        while (sent < chunk) {
            WaitFor(handle, true);
            uint32_t error = 0;
            int64_t n = RawSend(handle, data + offset + sent, chunk - sent, error);
            if (n < 0) {
                // A would-block answer returns -1 at once, even when earlier chunks have gone out;
                // part of this chunk may also have gone out uncounted.
                if (error == kWsaEWOULDBLOCK)
                    return -1;
                RaiseSocketError(error, "err>socket error");
            }
            sent += n;
        }
        offset += chunk;
        last = chunk;
        if (Tracing(8))
            Trace(Ja(kWritePrefix) + std::to_string(chunk) + Ja(kWriteSuffix), 8);
        // The counters and OnWrite see each chunk only after all of it was sent.
        BytesWritten += chunk;
        BytesTotal += chunk;
        if (OnWrite) {
            bool stop = false;
            OnWrite(*this, chunk, stop);
            if (stop)
                throw ESocketError(0);
        }
    }
    return last;
}

void TgSocket::SendStreamFrom(int& handle, TSafeFileStream& stream, int64_t position, int64_t count)
{
    if (stream.Seek(position, SEEK_SET) < 0)
        throw ELocalError("read error: " + stream.Path());
    // With count -1, remaining is decremented but never tested, and the loop ends when the stream
    // reads 0 bytes.
    int64_t remaining = count;
    for (;;) {
        int64_t want = BufferSize;
        if (count >= 0) {
            if (remaining <= 0)
                break;
            want = std::min<int64_t>(want, remaining);
        }
        int64_t n = stream.Read(m_Buffer.data(), want);
        if (n < 0)
            throw ELocalError("read error: " + stream.Path());
        if (n == 0)
            break;
        Send(handle, m_Buffer.data(), n);
        remaining -= n;
    }
}

void TgSocket::SendFile(const std::string& file_name)
{
    TSafeFileStream stream;
    // A missing file is not an error: nothing is sent and nothing is raised.
    if (!FileExists(NativePath(file_name)))
        return;
    if (!stream.Open(NativePath(file_name), kFileModeDenyWrite))
        throw ELocalError("read error: " + file_name);
    SendStreamFrom(Handle, stream, 0, -1);
}

void TgSocket::SendCommand(const std::string& command, bool already_sent)
{
    if (!already_sent)
        SendLine(command);
    // Commands made only of spaces, tabs and line ends are sent but not traced.
    size_t first = command.find_first_not_of(" \t\r\n");
    if (first != std::string::npos)
        Trace("cmd>" + command, 2);
}

void TgSocket::SendCommandReadLines(const std::string& command, std::string& text)
{
    SendLine(command);
    text.clear();
    std::string line;
    // Every line, including the final empty one, is followed by CR LF: lines "a", "b" and "" give
    // "a\r\nb\r\n\r\n". Reading stops at an empty line or at the end of data.
    for (;;) {
        ReadLine(line);
        text += line;
        text += "\r\n";
        if (line.empty() || AtEof(Handle))
            break;
    }
    LastResponse = text;
}
