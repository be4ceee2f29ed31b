// http_parse.cpp - status line, header lines, length headers and the chunked decoder.
#include "net/client/http_parse.h"

#include <algorithm>

#include "util/url.h"

namespace {

// A decimal number with an optional sign, nothing else; false when it is not one or does not fit.
bool ReadInteger(std::string_view text, int64_t& value)
{
    // A lone sign or blanks only leave the text empty and give false; the limit of 18 digits keeps
    // the largest accepted value, 999999999999999999, below the int64_t maximum, so the loop below
    // cannot overflow.
    text = TrimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 18)
        return false;
    int64_t result = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + (c - '0');
    }
    value = negative ? -result : result;
    return true;
}

} // namespace

bool ParseStatusLine(std::string_view line, uint32_t& code, std::string& text, std::string& version)
{
    if (line.substr(0, 4) != "HTTP")
        return false;
    // For "HTTP/1.1 200 OK" the three characters from offset 5 are "1.1"; a line of five
    // characters or fewer gives an empty version.
    version.assign(line.size() > 5 ? line.substr(5, 3) : std::string_view());
    size_t blank = line.find(' ');
    std::string_view rest = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
    size_t next = rest.find(' ');
    std::string_view number = next == std::string_view::npos ? rest : rest.substr(0, next);
    text.assign(next == std::string_view::npos ? std::string_view() : rest.substr(next + 1));
    int64_t value = 0;
    // For "HTTP/1.1 404 Not Found" the number is "404" and the text "Not Found"; a code that is
    // not a number, is negative or is above 65535 becomes 999, and the line still counts as a
    // status line.
    code = ReadInteger(number, value) && value >= 0 && value <= 0xFFFF ? static_cast<uint32_t>(value) : 999;
    return true;
}

bool SplitHeaderLine(std::string_view line, std::string& name, std::string& value)
{
    size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return false;
    name.assign(line.substr(0, colon));
    LowerAscii(name);
    value.assign(TrimBlanks(line.substr(colon + 1)));
    return true;
}

int64_t ContentLengthValue(std::string_view value)
{
    int64_t length = 0;
    // "12" and "+12" give 12; "-5", "12abc" and "" all give 0.
    if (!ReadInteger(value, length) || length < 0)
        return 0;
    return length;
}

int64_t ContentRangeRemainder(std::string_view value)
{
    // Skips the six characters of "bytes "; for "bytes 100-199/1000" the range is "100-199/1000".
    std::string_view range = value.size() > 6 ? value.substr(6) : std::string_view();
    size_t dash = range.find('-');
    int64_t first = 0;
    if (!ReadInteger(range.substr(0, dash == std::string_view::npos ? range.size() : dash), first))
        first = 0;
    size_t slash = range.find('/');
    int64_t total = 0;
    if (slash == std::string_view::npos || !ReadInteger(range.substr(slash + 1), total) || total == 0)
        return -1;
    // For "bytes 100-199/1000" this is 1000 - 100 = 900, the bytes from the first position to the
    // end.
    return total - first;
}

std::string Dequote(std::string_view text, char quote)
{
    if (text.empty() || text[0] != quote)
        return std::string(text);
    std::string out;
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] == quote) {
            // A doubled quote stands for one quote: "a""b" gives a"b.
            if (i + 1 < text.size() && text[i + 1] == quote) {
                out += quote;
                ++i;
                continue;
            }
            // A single quote closes the text, and anything after it is dropped; without a closing
            // quote the whole rest is taken.
            break;
        }
        out += text[i];
    }
    return out;
}

std::string DispositionFileName(std::string_view value)
{
    size_t start = 0;
    while (start < value.size()) {
        size_t end = value.find(';', start);
        if (end == std::string_view::npos)
            end = value.size();
        std::string_view item = TrimBlanks(value.substr(start, end - start));
        start = end + 1;
        size_t equals = item.find('=');
        // Items without "=", such as "attachment" or the empty items between runs of ";", are
        // skipped.
        if (equals == std::string_view::npos)
            continue;
        std::string name(TrimBlanks(item.substr(0, equals)));
        LowerAscii(name);
        // Only the first "filename" item counts; "filename*" does not match. For attachment;
        // filename="x.txt" the answer is x.txt.
        if (name == "filename")
            return Dequote(TrimBlanks(item.substr(equals + 1)), '"');
    }
    return std::string();
}

// ---- The chunked decoder ----

bool TChunkedDecoder::EndSizeLine()
{
    std::string_view line(m_Line);
    size_t semicolon = line.find(';');
    if (semicolon != std::string_view::npos)
        line = line.substr(0, semicolon);
    line = TrimBlanks(line);
    // At most 15 hexadecimal digits keep the size below 2^60, so the loop cannot overflow.
    if (line.empty() || line.size() > 15)
        return false;
    uint64_t size = 0;
    for (char c : line) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        size = size * 16 + static_cast<uint64_t>(digit);
    }
    m_Left = size;
    // A size of 0 marks the last chunk; the lines after it are trailer lines up to an empty line.
    m_State = size == 0 ? kTrailer : kData;
    m_Line.clear();
    return true;
}

size_t TChunkedDecoder::Feed(const char* data, size_t size, const TSink& sink)
{
    size_t used = 0;
    while (used < size && m_State != kDone && m_State != kFailed) {
        switch (m_State) {
        case kSize:
        case kTrailer:
        case kDataEnd: {
            // The size line, the CR LF after the data and the trailer are read one byte at a time
            // into m_Line until an LF; a CR before the LF is dropped.
            char c = data[used++];
            if (c != '\n') {
                m_Line += c;
                if (m_Line.size() > kMaxLine)
                    m_State = kFailed;
                // The trailer limit counts bytes over all trailer lines together, while kMaxLine
                // limits each line alone.
                if (m_State == kTrailer && ++m_TrailerBytes > kMaxTrailer)
                    m_State = kFailed;
                break;
            }
            if (!m_Line.empty() && m_Line.back() == '\r')
                m_Line.pop_back();
            if (m_State == kDataEnd) {
                // The data of a chunk must be followed by an empty line; any other text fails the
                // body.
                m_State = m_Line.empty() ? kSize : kFailed;
                m_Line.clear();
            } else if (m_State == kSize) {
                if (!EndSizeLine())
                    m_State = kFailed;
            } else {
                m_State = m_Line.empty() ? kDone : kTrailer;
                m_Line.clear();
            }
            break;
        }
        case kData: {
            // Takes at most what is left of the chunk and what is left of the block, so a chunk
            // may be split over any number of calls.
            size_t take = static_cast<size_t>(std::min<uint64_t>(m_Left, size - used));
            sink(data + used, take);
            used += take;
            m_Left -= take;
            m_DataBytes += take;
            if (m_Left == 0)
                m_State = kDataEnd;
            break;
        }
        case kDone:
        case kFailed:
            break;
        }
    }
    return used;
}
