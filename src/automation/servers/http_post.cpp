// http_post.cpp - one HTTP/1.1 POST over a plain POSIX socket.
#include "automation/servers/http_post.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using TClock = std::chrono::steady_clock;

// Owns the descriptor so that every early return in HttpPost closes it. The value -1 means there
// is nothing to close, which is why the connect loop sets it back to -1 after closing a failed
// attempt.
class TSocket
{
public:
    ~TSocket()
    {
        if (m_Fd >= 0)
            close(m_Fd);
    }
    int m_Fd = -1;
};

// Gives the milliseconds left until the deadline, clamped at 0. A passed deadline therefore makes
// poll return at once, instead of passing a negative value, which poll takes as an endless wait.
int RemainingMs(TClock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Returns true when poll reports an event on fd (readiness, an error or a hang-up) before the
// deadline. Returns false on time-out or when poll fails. An interrupted poll is retried with the
// time left recomputed, so signals do not stretch the total wait.
bool WaitFor(int fd, short events, TClock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        int n = poll(&p, 1, RemainingMs(deadline));
        if (n > 0)
            return true;
        if (n == 0)
            return false;
        if (errno != EINTR)
            return false;
    }
}

bool EqualsNoCase(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

// Strips spaces and tabs only. An all-blank text gives an empty string, because both finds return
// npos then.
std::string Trim(const std::string& text)
{
    size_t from = text.find_first_not_of(" \t");
    size_t to = text.find_last_not_of(" \t");
    return from == std::string::npos ? std::string() : text.substr(from, to - from + 1);
}

// Decodes a chunked body starting at text[pos]; need_more when it is incomplete.
bool Dechunk(const std::string& text, size_t pos, std::string& body, std::string& error, bool& need_more)
{
    body.clear();
    for (;;) {
        size_t line_end = text.find("\r\n", pos);
        if (line_end == std::string::npos) {
            need_more = true;
            return false;
        }
        std::string size_text = text.substr(pos, line_end - pos);
        size_t semicolon = size_text.find(';');
        if (semicolon != std::string::npos)
            size_text.resize(semicolon);
        size_text = Trim(size_text);
        // At most 8 hex digits keeps the size within 32 bits, so stoul cannot overflow and the sum
        // checked below stays small. Any chunk extension after ';' was cut off above: for example
        // "1a;x=y" becomes "1a", which is size 26.
        if (size_text.empty() || size_text.size() > 8 ||
            size_text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            error = "malformed chunk size";
            return false;
        }
        size_t size = std::stoul(size_text, nullptr, 16);
        pos = line_end + 2;
        // The zero-size chunk ends the body. Trailers and the final CRLF that follow it are
        // neither waited for nor checked.
        if (size == 0)
            return true; // trailers are not needed
        if (body.size() + size > kMaxResponseBytes) {
            error = "answer too large";
            return false;
        }
        // The whole chunk and its CRLF must be present. For example, after "5\r\n" at least
        // "hello\r\n" must follow; if it has not arrived yet, more bytes are asked for instead of
        // reporting an error.
        if (text.size() < pos + size + 2) {
            need_more = true;
            return false;
        }
        body.append(text, pos, size);
        pos += size;
        if (text.compare(pos, 2, "\r\n") != 0) {
            error = "malformed chunk";
            return false;
        }
        pos += 2;
    }
}

} // namespace

// Has three outcomes: true with Status and Body set; false with need_more when text is a valid
// prefix and the peer is still open; false with error otherwise. Once peer_closed is set,
// need_more is never left true, so a closed connection always ends in an answer or an error.
bool ParseHttpAnswer(const std::string& text, bool peer_closed, THttpAnswer& answer, std::string& error,
                     bool& need_more)
{
    need_more = false;
    error.clear();
    // Nothing is parsed until the blank line that ends the header is present.
    size_t head_end = text.find("\r\n\r\n");
    if (head_end == std::string::npos) {
        if (peer_closed)
            error = "incomplete answer";
        else
            need_more = true;
        return false;
    }
    // Status line: HTTP/1.x NNN reason
    size_t line_end = text.find("\r\n");
    std::string status_line = text.substr(0, line_end);
    // Requires "HTTP/1.", then a space at index 8, three digits at 9 to 11, and a non-digit at 12.
    // For example, "HTTP/1.1 200 OK" gives status 200.
    if (status_line.compare(0, 7, "HTTP/1.") != 0 || status_line.size() < 12 || status_line[8] != ' ' ||
        status_line.find_first_not_of("0123456789", 9) != 12) {
        error = "malformed status line";
        return false;
    }
    answer.Status = std::stoi(status_line.substr(9, 3));
    bool chunked = false;
    bool has_length = false;
    size_t length = 0;
    // Header lines are read up to head_end. Each find below succeeds, because the CRLF at head_end
    // itself ends the last line.
    size_t pos = line_end + 2;
    while (pos < head_end) {
        size_t end = text.find("\r\n", pos);
        std::string line = text.substr(pos, end - pos);
        pos = end + 2;
        size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0) {
            error = "malformed header";
            return false;
        }
        std::string name = line.substr(0, colon);
        std::string value = Trim(line.substr(colon + 1));
        // A repeated Content-Length keeps the last value. Up to 10 digits are accepted, and the
        // size limit is checked only after all headers are read.
        if (EqualsNoCase(name, "Content-Length")) {
            if (value.empty() || value.size() > 10 || value.find_first_not_of("0123456789") != std::string::npos) {
                error = "malformed Content-Length";
                return false;
            }
            length = std::stoul(value);
            has_length = true;
        } else if (EqualsNoCase(name, "Transfer-Encoding")) {
            // Only a value that is exactly "chunked", in any letter case, selects chunked coding;
            // a list such as "gzip, chunked" does not.
            chunked = EqualsNoCase(value, "chunked");
        }
    }
    size_t body_start = head_end + 4;
    // Chunked coding takes precedence over any Content-Length.
    if (chunked) {
        if (!Dechunk(text, body_start, answer.Body, error, need_more)) {
            // Once the peer is gone no more bytes can come, so a truncated chunked body becomes an
            // error.
            if (need_more && peer_closed) {
                need_more = false;
                error = "incomplete answer";
            }
            return false;
        }
        return true;
    }
    if (has_length) {
        if (length > kMaxResponseBytes) {
            error = "answer too large";
            return false;
        }
        // body_start never exceeds text.size() here, because the four-byte terminator was found
        // inside text.
        if (text.size() - body_start < length) {
            if (peer_closed)
                error = "incomplete answer";
            else
                need_more = true;
            return false;
        }
        answer.Body = text.substr(body_start, length);
        return true;
    }
    // Without Content-Length or chunked coding, the body runs until the connection closes.
    if (!peer_closed) {
        need_more = true;
        return false;
    }
    answer.Body = text.substr(body_start);
    return true;
}

bool HttpPost(const std::string& host, uint16_t port, const std::string& path, const std::string& content_type,
              const std::string& body, int timeout_ms, THttpAnswer& answer, std::string& error)
{
    answer = THttpAnswer();
    // One deadline covers connecting, sending and receiving, so timeout_ms bounds those steps
    // together rather than each wait separately.
    auto deadline = TClock::now() + std::chrono::milliseconds(timeout_ms);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The service is always a decimal port, so AI_NUMERICSERV skips any service-name lookup.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
        error = "unknown host " + host;
        return false;
    }
    TSocket socket;
    int connect_error = 0;
    // Each resolved address is tried in order until one connects. connect_error keeps the last
    // failure for the message.
    for (addrinfo* a = found; a; a = a->ai_next) {
        // The socket is non-blocking so that connect, send and recv never wait past the deadline;
        // every wait goes through WaitFor.
        socket.m_Fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (socket.m_Fd < 0)
            continue;
        int rc = connect(socket.m_Fd, a->ai_addr, a->ai_addrlen);
        // A non-blocking connect normally returns EINPROGRESS. Once the socket becomes writable,
        // SO_ERROR tells whether the connection succeeded.
        if (rc != 0 && errno == EINPROGRESS && WaitFor(socket.m_Fd, POLLOUT, deadline)) {
            socklen_t size = sizeof connect_error;
            getsockopt(socket.m_Fd, SOL_SOCKET, SO_ERROR, &connect_error, &size);
            rc = connect_error == 0 ? 0 : -1;
        } else if (rc != 0) {
            // An immediate failure keeps its errno. An in-progress connect whose wait ended
            // without readiness is reported as ETIMEDOUT.
            connect_error = errno == EINPROGRESS ? ETIMEDOUT : errno;
        }
        if (rc == 0)
            break;
        close(socket.m_Fd);
        socket.m_Fd = -1;
    }
    freeaddrinfo(found);
    if (socket.m_Fd < 0) {
        // When no connect was attempted (every socket call failed), connect_error is still 0, so
        // ECONNREFUSED is reported instead.
        error = "can not connect to " + host + ":" + service + ": " + std::strerror(connect_error ? connect_error : ECONNREFUSED);
        return false;
    }

    // A host containing ':' is taken as an IPv6 literal and put in brackets. For example, "::1"
    // with port 8080 gives "Host: [::1]:8080".
    std::string authority = host.find(':') != std::string::npos ? "[" + host + "]" : host; // an IPv6 literal
    std::string request = "POST " + path + " HTTP/1.1\r\nHost: " + authority + ":" + service +
                          "\r\nContent-Type: " + content_type + "\r\nContent-Length: " + std::to_string(body.size()) +
                          "\r\nConnection: close\r\n\r\n" + body;
    size_t sent = 0;
    while (sent < request.size()) {
        if (!WaitFor(socket.m_Fd, POLLOUT, deadline)) {
            error = "time-out sending the request";
            return false;
        }
        // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising SIGPIPE.
        ssize_t n = send(socket.m_Fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        // A return of 0 is also treated as an error, so the loop cannot spin without making
        // progress.
        if (n <= 0) {
            error = std::string("send error: ") + std::strerror(errno);
            return false;
        }
        sent += static_cast<size_t>(n);
    }

    std::string received;
    char buffer[16384];
    for (;;) {
        if (!WaitFor(socket.m_Fd, POLLIN, deadline)) {
            error = "time-out waiting for the answer";
            return false;
        }
        ssize_t n = recv(socket.m_Fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n < 0) {
            error = std::string("receive error: ") + std::strerror(errno);
            return false;
        }
        // recv returns 0 when the peer closes in an orderly way. Appending zero bytes below
        // changes nothing.
        bool closed = n == 0;
        received.append(buffer, static_cast<size_t>(n));
        // The allowance above kMaxResponseBytes leaves room for the status line, headers and chunk
        // framing around a body at the limit.
        if (received.size() > kMaxResponseBytes + 65536) {
            error = "answer too large";
            return false;
        }
        // Framing is checked when the peer has paused (a short read) or closed, not after every full buffer.
        if (!closed && static_cast<size_t>(n) == sizeof buffer)
            continue;
        bool need_more = false;
        if (ParseHttpAnswer(received, closed, answer, error, need_more))
            return true;
        // A malformed answer ends the call with the parser's error. When need_more is set, the
        // loop goes back to wait for more bytes.
        if (!need_more)
            return false;
        if (closed) {
            error = "incomplete answer";
            return false;
        }
    }
}
