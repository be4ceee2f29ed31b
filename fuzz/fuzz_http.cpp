// fuzz_http.cpp - fuzz target: the response-head pieces (status line, header lines, length headers, file names),
// the chunked body decoder and the Set-Cookie parser.
//
// Input: one selector byte, then the text. Selector % 3 == 0 reads the text as response header lines (every line
// through the status-line and header-line readers and the length and file-name readers), 1 feeds it to the
// chunked decoder in blocks whose sizes come from the text itself, 2 parses each line as a Set-Cookie value for a
// fixed address and writes the cookie's texts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "net/client/cookie.h"
#include "net/client/http_parse.h"

namespace {

void ForEachLine(std::string_view text, void (*visit)(std::string_view))
{
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        visit(text.substr(start, end - start));
        start = end + 1;
    }
}

void CheckHeaderLine(std::string_view line)
{
    uint32_t code = 0;
    std::string reply, version, name, value;
    if (ParseStatusLine(line, code, reply, version)) {
        FUZZ_CHECK(code <= 0xFFFF || code == 999);
        FUZZ_CHECK(version.size() <= 3);
        return;
    }
    if (!SplitHeaderLine(line, name, value))
        return;
    FUZZ_CHECK(name.size() < line.size());
    FUZZ_CHECK(ContentLengthValue(value) >= 0);
    (void)ContentRangeRemainder(value);
    FUZZ_CHECK(DispositionFileName(value).size() <= value.size());
}

void CheckChunked(std::string_view text)
{
    TChunkedDecoder decoder;
    uint64_t passed = 0;
    auto sink = [&passed](const char*, size_t n) { passed += n; };
    size_t at = 0;
    size_t step = text.empty() ? 1 : static_cast<unsigned char>(text[0]) % 17 + 1;
    while (at < text.size() && !decoder.Done() && !decoder.Failed()) {
        size_t take = std::min(step, text.size() - at);
        size_t used = decoder.Feed(text.data() + at, take, sink);
        FUZZ_CHECK(used <= take);
        if (used < take)
            FUZZ_CHECK(decoder.Done() || decoder.Failed());
        at += take;
        step = step * 5 % 23 + 1;
    }
    FUZZ_CHECK(passed == decoder.DataBytes());
    FUZZ_CHECK(passed <= text.size());
}

void CheckCookieLine(std::string_view line)
{
    TCookie cookie;
    bool taken = cookie.Parse("http://www.example.org/dir/page", line);
    if (!taken)
        FUZZ_CHECK(cookie.Count() == 0);
    FUZZ_CHECK(cookie.RequestText().size() <= line.size() + 2 * static_cast<size_t>(cookie.Count()));
    (void)cookie.SetCookieText();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 65536)
        return 0;
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0: ForEachLine(text, CheckHeaderLine); break;
    case 1: CheckChunked(text); break;
    default: ForEachLine(text, CheckCookieLine); break;
    }
    return 0;
}
