// The socket core against peers on loopback: connect failures, lookups, time-outs, line reading, bulk transfers,
// the server side and the callbacks.
#include "net/client/socket_core.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/codepage.h"
#include "support/server_process.h"

namespace {

// A peer on loopback that accepts one connection and runs a script on it in a thread of its own.
class TPeer {
public:
    // The address is bound with port zero, so the system picks a free port, which getsockname
    // reads back into m_Port. The thread accepts one connection, runs the script on it and closes
    // it. That close is the end of stream that the reading tests wait for.
    explicit TPeer(std::function<void(int fd)> script, bool ipv6 = false)
    {
        m_Listen = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(m_Listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (ipv6) {
            sockaddr_in6 a{};
            a.sin6_family = AF_INET6;
            a.sin6_addr = in6addr_loopback;
            bind(m_Listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        } else {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            bind(m_Listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
        listen(m_Listen, 4);
        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        getsockname(m_Listen, reinterpret_cast<sockaddr*>(&bound), &length);
        m_Port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                            : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
        m_Thread = std::thread([this, script] {
            int fd = accept(m_Listen, nullptr, nullptr);
            if (fd >= 0) {
                script(fd);
                close(fd);
            }
        });
    }
    // shutdown comes first so that a thread still blocked in accept returns with an error when no
    // client ever came, and join can finish. The listening socket is closed only after join, so
    // the thread never uses a closed descriptor.
    ~TPeer()
    {
        shutdown(m_Listen, SHUT_RDWR);
        m_Thread.join();
        close(m_Listen);
    }
    uint16_t Port() const { return m_Port; }

private:
    int m_Listen = -1;
    uint16_t m_Port = 0;
    std::thread m_Thread;
};

// send may write less than asked, so the loop goes on from where it stopped. MSG_NOSIGNAL turns a
// closed peer into an error return instead of SIGPIPE. On any error it simply gives up.
void SendAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

// Waits (five seconds at most) until count bytes wait on fd, so that a reader finds them as one block.
void WaitForBytes(int fd, size_t count)
{
    // FIONREAD reports the bytes already received and unread. The poll stops when the count is
    // reached, when the deadline passes or when ioctl fails.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int pending = 0;
    while (ioctl(fd, FIONREAD, &pending) == 0 && static_cast<size_t>(pending) < count &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Reads until the peer closes or fails. As a script, it makes a peer that holds the connection
// open and never answers.
std::string ReceiveAll(int fd)
{
    std::string got;
    char buffer[65536];
    for (;;) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return got;
        got.append(buffer, static_cast<size_t>(n));
    }
}

// Collects the trace lines, every level.
struct TTraces {
    std::vector<std::string> Lines;
    // Level 8 asks for every trace. The lines are converted from CP932 so that they compare equal
    // to the UTF-8 Japanese literals in the tests.
    void Attach(TgSocket& s)
    {
        s.TraceLevel = 8;
        s.OnStatus = [this](TgSocket&, const std::string& line) { Lines.push_back(Cp932ToUtf8(line)); };
    }
    bool Has(const std::string& utf8) const
    {
        for (const std::string& l : Lines)
            if (l == utf8)
                return true;
        return false;
    }
};

} // namespace

// A refused connect is reported in four places: the exception with 10061, the OnSocketError
// callback with number and name, LastError and an err> trace. The connection is left closed.
TEST(SocketCore, RefusedConnectReportsTheWinSockNumberAndName)
{
    int port = qvtest::FreeTcpPort();
    TgSocket s;
    TTraces traces;
    traces.Attach(s);
    uint16_t code = 0;
    std::string name;
    s.OnSocketError = [&](TgSocket&, uint16_t c, const std::string& n) {
        code = c;
        name = n;
    };
    s.Host = "127.0.0.1";
    s.Port = static_cast<uint16_t>(port);
    try {
        s.Connect();
        FAIL() << "connected";
    } catch (const ESocketError& e) {
        EXPECT_STREQ(e.what(), "socket error no.10061");
        EXPECT_EQ(e.ErrorCode, 10061);
    }
    EXPECT_EQ(code, 10061);
    EXPECT_EQ(name, "WSAECONNREFUSED");
    EXPECT_EQ(s.LastError, 10061u);
    EXPECT_TRUE(traces.Has("err>127.0.0.1(127.0.0.1):" + std::to_string(port) + "にconnect失敗しました"));
    EXPECT_FALSE(s.Connected);
}

TEST(SocketCore, UnknownNameRaisesNotFound)
{
    TgSocket s;
    TTraces traces;
    traces.Attach(s);
    // The .invalid domain is reserved and never resolves. The exception then carries 0xFFFFFFFF as
    // its address.
    s.Host = "no-such-host.invalid";
    s.Port = 80;
    try {
        s.Connect();
        FAIL() << "connected";
    } catch (const ETCPIPError& e) {
        EXPECT_STREQ(e.what(), "not found no-such-host.invalid");
        EXPECT_EQ(e.Address, 0xFFFFFFFFu);
    }
    EXPECT_TRUE(traces.Has("err>no-such-host.invalidが見つかりません"));
}

TEST(SocketCore, SilentPeerTimesOut)
{
    // The peer only reads, so ReadLine gets nothing and must give up after the one-second Timeout.
    // The 900 ms check allows for timer coarseness.
    TPeer peer([](int fd) { ReceiveAll(fd); });
    TgSocket s;
    s.Host = "127.0.0.1";
    s.Port = peer.Port();
    s.Timeout = 1;
    s.Connect();
    EXPECT_TRUE(s.Connected);
    auto start = std::chrono::steady_clock::now();
    std::string line;
    // The inner catch checks the message and rethrows, so EXPECT_THROW still sees the exception
    // type.
    EXPECT_THROW(
        {
            try {
                s.ReadLine(line);
            } catch (const ESocketTimeout& e) {
                EXPECT_STREQ(e.what(), "socket timeout");
                throw;
            }
        },
        ESocketTimeout);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_TRUE(s.TimedOut);
    s.Disconnect();
}

TEST(SocketCore, LineReading)
{
    struct TCase {
        std::string Sent;
        std::vector<std::string> Lines; // read until "" after the peer closed
    };
    // Each case is read until an empty line after the peer closed. A bare CR or LF ends a line,
    // and so does the end of the stream. With two CR LF pairs, two empty lines come before the
    // final one.
    const TCase cases[] = {
        {"a\r\nb\nc\r", {"a", "b", "c", ""}},
        {"x\ny\r\n", {"x\ny", ""}}, // CR LF anywhere in the block wins over an earlier LF
        {"no end", {"no end", ""}},
        {"\r\n\r\n", {"", "", ""}},
        {std::string(5000, 'z') + "\r\nq\r\n", {std::string(5000, 'z'), "q", ""}}, // longer than one peek
    };
    for (const TCase& c : cases) {
        TPeer peer([&c](int fd) { SendAll(fd, c.Sent); });
        TgSocket s;
        s.Host = "localhost";
        s.Port = peer.Port();
        s.Timeout = 5;
        s.Connect();
        // Waiting for the whole text in one block matters for the CR LF case: there the search
        // spans the block, not one packet.
        WaitForBytes(s.Handle, c.Sent.size()); // the whole text in one block
        for (const std::string& expected : c.Lines) {
            // The line starts as "junk" to show that ReadLine replaces it rather than appending.
            std::string line = "junk";
            s.ReadLine(line);
            EXPECT_EQ(line, expected) << c.Sent.substr(0, 20);
        }
        EXPECT_TRUE(s.AtEof(s.Handle)) << c.Sent.substr(0, 20);
        s.Disconnect();
    }
}

TEST(SocketCore, OverlongLineIsRefused)
{
    TPeer peer([](int fd) { SendAll(fd, std::string(100000, 'h')); });
    TgSocket s;
    s.Host = "127.0.0.1";
    s.Port = peer.Port();
    s.Timeout = 5;
    s.Connect();
    std::string line;
    try {
        // A line of 100000 bytes with no end, read with a limit of 4096, fails with 10040 and
        // leaves line untouched and empty.
        s.ReadLineOn(s.Handle, line, 4096);
        FAIL() << "read a line of " << line.size();
    } catch (const ESocketError& e) {
        EXPECT_EQ(e.ErrorCode, 10040);
    }
    EXPECT_TRUE(line.empty());
}

TEST(SocketCore, BulkTransferBothWaysWithCounters)
{
    // The payload is 196625 bytes with a changing pattern, so lost or reordered bytes show up in
    // the comparison.
    std::string payload(3 * 65536 + 17, '\0');
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>(i * 131 + 7);
    std::string echoed;
    // The peer echoes only after receiving the whole payload, then closes, which ends
    // ReceiveString(-1).
    TPeer peer([&](int fd) {
        std::string got;
        char b[65536];
        while (got.size() < payload.size()) {
            ssize_t n = recv(fd, b, sizeof b, 0);
            if (n <= 0)
                break;
            got.append(b, static_cast<size_t>(n));
        }
        SendAll(fd, got);
    });
    TgSocket s(4096);
    s.Host = "127.0.0.1";
    s.Port = peer.Port();
    s.Timeout = 5;
    int64_t written_events = 0;
    int64_t read_events = 0;
    s.OnWrite = [&](TgSocket&, int64_t n, bool&) { written_events += n; };
    s.OnRead = [&](TgSocket&, int64_t n, bool&) { read_events += n; };
    s.Connect();
    // 196625 leaves 17 over after 48 whole blocks of 4096, and the test expects Send to return 17.
    EXPECT_EQ(s.Send(s.Handle, payload.data(), static_cast<int64_t>(payload.size())), 17);
    std::string back = s.ReceiveString(-1);
    EXPECT_EQ(back, payload);
    // The byte counters must match each direction exactly, and BytesTotal is their sum. The sums
    // passed to the OnWrite and OnRead callbacks must equal the counters.
    EXPECT_EQ(s.BytesWritten, static_cast<int64_t>(payload.size()));
    EXPECT_EQ(s.BytesRead, static_cast<int64_t>(payload.size()));
    EXPECT_EQ(s.BytesTotal, 2 * static_cast<int64_t>(payload.size()));
    EXPECT_EQ(written_events, s.BytesWritten);
    EXPECT_EQ(read_events, s.BytesRead);
    // After the peer closed, further reads give nothing.
    EXPECT_EQ(s.ReceiveString(10), "");
    s.Disconnect();
}

TEST(SocketCore, CountedReceiveAndReceiveToFile)
{
    TPeer peer([](int fd) { SendAll(fd, "0123456789abcdef"); });
    TgSocket s;
    s.Host = "127.0.0.1";
    s.Port = peer.Port();
    s.Timeout = 5;
    s.Connect();
    // A counted receive takes exactly four bytes. ReceiveToFile then writes the remaining twelve
    // and replaces the longer old contents of the file.
    EXPECT_EQ(s.ReceiveString(4), "0123");
    qvtest::TTempFolder dir;
    ASSERT_TRUE(qvtest::WriteFile(dir / "out.bin", "old contents that are longer"));
    s.ReceiveToFile(dir / "out.bin");
    EXPECT_EQ(qvtest::ReadFile(dir / "out.bin"), "456789abcdef");
}

TEST(SocketCore, ReadCallbackCanStopTheTransfer)
{
    TPeer peer([](int fd) { SendAll(fd, std::string(1000, 'x')); });
    TgSocket s;
    s.Host = "127.0.0.1";
    s.Port = peer.Port();
    s.Timeout = 5;
    // Setting stop in OnRead makes the receive throw ESocketError with code 0.
    s.OnRead = [](TgSocket&, int64_t, bool& stop) { stop = true; };
    s.Connect();
    try {
        s.ReceiveString(-1);
        FAIL() << "not stopped";
    } catch (const ESocketError& e) {
        EXPECT_EQ(e.ErrorCode, 0);
        EXPECT_STREQ(e.what(), "socket error no.0");
    }
}

TEST(SocketCore, Ipv6Loopback)
{
    TPeer peer([](int fd) { SendAll(fd, "six\r\n"); }, true);
    TgSocket s;
    TTraces traces;
    traces.Attach(s);
    s.Host = "::1";
    s.Port = peer.Port();
    s.Timeout = 5;
    s.Connect();
    std::string line;
    s.ReadLine(line);
    EXPECT_EQ(line, "six");
    // Address stays 0xFFFFFFFF for an IPv6 peer. The trace shows the host and its numeric form.
    EXPECT_EQ(s.Address, 0xFFFFFFFFu);
    EXPECT_TRUE(traces.Has("suc>::1(::1):" + std::to_string(peer.Port()) + "にconnect成功しました"));
}

TEST(SocketCore, ServerSideListenAcceptAndWrap)
{
    TgSocket server;
    TTraces traces;
    traces.Attach(server);
    server.Port = static_cast<uint16_t>(qvtest::FreeTcpPort());
    server.Listen();
    EXPECT_TRUE(server.Listening);
    EXPECT_TRUE(traces.Has("suc>listen成功しました"));

    // The client runs in its own thread because Accept blocks and the exchange needs both ends at
    // once. The port is copied into the lambda.
    std::thread client([port = server.Port] {
        TgSocket c;
        c.Host = "127.0.0.1";
        c.Port = port;
        c.Timeout = 5;
        c.Connect();
        c.SendLine("hello");
        std::string line;
        c.ReadLine(line);
        c.SendLine("got " + line);
    });
    int handle = server.Accept();
    ASSERT_GE(handle, 0);
    // The unique_ptr owns the socket that wraps the accepted handle. The wrapper starts with a
    // Timeout of 120.
    std::unique_ptr<TgSocket> peer(TgSocket::CreateFromHandle(handle));
    EXPECT_EQ(peer->Timeout, 120);
    EXPECT_TRUE(peer->IsConnected());
    EXPECT_EQ(AddressText(peer->Address), "127.0.0.1");
    std::string line;
    peer->ReadLine(line);
    EXPECT_EQ(line, "hello");
    peer->SendLine("world");
    peer->ReadLine(line);
    EXPECT_EQ(line, "got world");
    client.join();

    // A second bind to the same port fails with the error name as the message.
    TgSocket other;
    // The server still listens on this port, so the second Listen must throw EBindError named
    // WSAEADDRINUSE.
    other.Port = server.Port;
    try {
        other.Listen();
        FAIL() << "bound twice";
    } catch (const EBindError& e) {
        EXPECT_STREQ(e.what(), "WSAEADDRINUSE");
    }
}

TEST(SocketCore, SmallHelpersAndStates)
{
    TgSocket s;
    s.Port = 1025;
    // 1025 = 4*256+1 gives "4,1". An unknown number gives "UNKNOWN ERROR", and an empty host looks
    // up as 0xFFFFFFFF.
    EXPECT_EQ(s.PortNumberText(), "4,1");
    EXPECT_EQ(SocketErrorName(12345), "UNKNOWN ERROR");
    EXPECT_EQ(SocketErrorName(10054), "WSAECONNRESET");
    EXPECT_EQ(SocketErrorName(11001), "WSAHOST_NOT_FOUND");
    EXPECT_EQ(AddressText(LookupHost("127.0.0.1")), "127.0.0.1");
    EXPECT_EQ(LookupHost(""), 0xFFFFFFFFu);
    EXPECT_EQ(s.PeerState(-1), TgSocket::kNoHandle);

    // Disconnect of a socket that never connected traces nothing and still reports the disconnect.
    TTraces traces;
    traces.Attach(s);
    int disconnects = 0;
    s.OnDisconnect = [&](TgSocket&) { ++disconnects; };
    s.Disconnect();
    EXPECT_EQ(disconnects, 1);
    EXPECT_TRUE(traces.Lines.empty());

    // Reading from a socket that never connected fails at once instead of waiting.
    std::string line;
    // On a socket that never connected, ReadLine fails at once with ESocketError and
    // EnsureConnected throws ETCPIPError. Cancel both throws and sets Cancelled.
    EXPECT_THROW(s.ReadLine(line), ESocketError);
    EXPECT_THROW(s.EnsureConnected(), ETCPIPError);
    EXPECT_THROW(s.Cancel(), ESocketCancel);
    EXPECT_TRUE(s.Cancelled);
}

TEST(SocketCore, LineEndSplitAcrossPackets)
{
    // The CR arrives 200 ms before its LF. ReadLine must still return "first" and then "second",
    // without turning the late LF into an empty line or making it part of "second".
    TPeer peer([](int fd) {
        SendAll(fd, "first\r");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        SendAll(fd, "\nsecond\r\n");
    });
    TgSocket s;
    s.Host = "127.0.0.1";
    s.Port = peer.Port();
    s.Timeout = 5;
    s.Connect();
    std::string line;
    s.ReadLine(line);
    EXPECT_EQ(line, "first");
    s.ReadLine(line);
    EXPECT_EQ(line, "second");
}
