// http_parse.h - the pieces of an HTTP response that need no socket: the status line, header lines, the length
// headers, the file name of "Content-Disposition", and the decoder of a chunked body.
//
// Everything here works on bytes already received and never reads past what it is given; malformed input gives a
// defined answer (a status code of 999, a length of 0, a decoder in its failed state), never a fault.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// A status line ("HTTP/1.1 200 OK"): false when the line does not start with "HTTP". Otherwise the code is the
// number after the first blank (999 when it is not a number), the text what follows the next blank ("" without
// one), and the version the three characters after "HTTP/".
bool ParseStatusLine(std::string_view line, uint32_t& code, std::string& text, std::string& version);

// A header line: false without ":". The name is the text before the first ":", lower-cased (ASCII); the value the
// rest, trimmed.
bool SplitHeaderLine(std::string_view line, std::string& name, std::string& value);

// The value of "Content-Length": its integer value; 0 when it is not a number (a negative number gives 0 as well).
int64_t ContentLengthValue(std::string_view value);

// The length that "Content-Range: bytes first-last/total" leaves to come: total - first; -1 when total is 0 or
// not a number.
int64_t ContentRangeRemainder(std::string_view value);

// The file name of a "Content-Disposition" value: the "filename=" item (any case) of the items separated by runs
// of ";", with double quotes removed as Dequote does; "" when there is none.
std::string DispositionFileName(std::string_view value);

// The text inside the quotes when it starts with the quote character (doubled quotes stand for one); the text
// itself otherwise.
std::string Dequote(std::string_view text, char quote);

// Decodes a chunked body fed in blocks of any size: the data of each chunk goes to the sink, the chunk-size lines,
// their extensions and the trailer are dropped. Failed once the input breaks the format (a size that is not
// hexadecimal, a size line or trailer beyond the limits, a missing CR LF after the data).
class TChunkedDecoder
{
public:
    static constexpr size_t kMaxLine = 4096;       // a size line or one trailer line
    static constexpr size_t kMaxTrailer = 65536;   // all trailer lines together

    using TSink = std::function<void(const char* data, size_t size)>;

    // Takes the bytes; answers how many were used (fewer than given only once the body is complete or failed).
    size_t Feed(const char* data, size_t size, const TSink& sink);
    bool Done() const { return m_State == kDone; }
    bool Failed() const { return m_State == kFailed; }
    // The data bytes passed to the sink so far.
    uint64_t DataBytes() const { return m_DataBytes; }

private:
    enum TState { kSize, kData, kDataEnd, kTrailer, kDone, kFailed };
    bool EndSizeLine();
    TState m_State = kSize;
    std::string m_Line;
    uint64_t m_Left = 0;
    uint64_t m_DataBytes = 0;
    size_t m_TrailerBytes = 0;
};
