// http_post.h - a minimal HTTP/1.1 client for one POST on a local connection, as the download manager's remote
// calls need it.
//
// One request per connection ("Connection: close"). The answer is read until the body is complete (by its
// Content-Length, chunked transfer coding, or the peer closing), bounded in size and in time: every wait is a
// poll with the remaining time-out, and a body larger than kMaxResponseBytes is refused, so a misbehaving peer can
// neither hang the caller nor make it allocate without end.
#pragma once

#include <cstdint>
#include <string>

struct THttpAnswer {
    int Status = 0;
    std::string Body;
};

inline constexpr size_t kMaxResponseBytes = 16 * 1024 * 1024;

// Sends body with the content type to http://host:port/path. False with a message when no complete HTTP answer
// came (the connection refused, the time-out passed, a malformed or oversized answer); the status is the caller's
// to judge.
bool HttpPost(const std::string& host, uint16_t port, const std::string& path, const std::string& content_type,
              const std::string& body, int timeout_ms, THttpAnswer& answer, std::string& error);

// Parses a complete HTTP answer held in text; false with a message when it is malformed or incomplete. Exposed for
// tests (and the fuzzer) of the answer's framing.
bool ParseHttpAnswer(const std::string& text, bool peer_closed, THttpAnswer& answer, std::string& error,
                     bool& need_more);
