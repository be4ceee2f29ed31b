// mime_header.cpp - encoding and decoding the ISO-2022-JP encoded words of mail headers.
#include "text/mime_header.h"

#include "text/jconvert.h"

#include "text/base64.h"
#include "text/cp932.h"

namespace {

// Appended after every decoded word by DecodeMimeHeaderWords, never by the encoder.
constexpr std::string_view kToOneByteMode = "\x1B(J";

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The position of needle (upper-case ASCII) in text at or after from, letter case ignored; npos when absent.
size_t FindIgnoringCase(std::string_view text, std::string_view needle, size_t from)
{
    if (text.size() < needle.size())
        return std::string_view::npos;
    // The bound is written as at + needle.size() <= text.size(), so nothing is subtracted and
    // nothing can wrap. Only the text's bytes are upper-cased, so the needle must already be upper
    // case, as kMimeJisWordStart is.
    for (size_t at = from; at + needle.size() <= text.size(); ++at) {
        size_t i = 0;
        while (i < needle.size() && AsciiUpper(text[at + i]) == needle[i])
            ++i;
        if (i == needle.size())
            return at;
    }
    return std::string_view::npos;
}

} // namespace

// Alternates between the longest run of characters that Cp932CharSize sizes at 2 and the longest
// run sized at 1. For example, "AB", two kanji, then "C" gives "AB", one encoded word holding both
// kanji, then "C".
std::string EncodeMimeHeader(std::string_view sjis)
{
    std::string header;
    header.reserve(sjis.size());
    size_t at = 0;
    while (at < sjis.size()) {
        size_t run_end = at;
        while (run_end < sjis.size() && Cp932CharSize(sjis, run_end) == 2)
            run_end += 2;
        if (run_end > at) {
            header += kMimeJisWordStart;
            header += Base64Encode(MimeHeaderSjisToJis(sjis.substr(at, run_end - at)));
            header += kMimeWordEnd;
            at = run_end;
            continue;
        }
        while (run_end < sjis.size() && Cp932CharSize(sjis, run_end) == 1)
            ++run_end;
        header += sjis.substr(at, run_end - at);
        at = run_end;
    }
    return header;
}

std::string DecodeMimeHeaderWords(std::string_view header)
{
    std::string jis;
    jis.reserve(header.size());
    size_t at = 0;
    for (;;) {
        // at marks the first header byte not yet copied, and every search starts there, so bytes
        // produced by Base64Decode are never scanned.
        size_t word = FindIgnoringCase(header, kMimeJisWordStart, at);
        if (word == std::string_view::npos)
            break;
        jis += header.substr(at, word - at);
        size_t text = word + kMimeJisWordStart.size();
        // The end marker is searched from just after the word's start, so the "?" of "?B?" is
        // never taken for the start of "?=".
        size_t end = header.find(kMimeWordEnd, text);
        if (end == std::string_view::npos) {
            at = text; // the marker alone is dropped
            continue;
        }
        // For example, "a=?ISO-2022-JP?B?xx?=b" gives "a", the decoded bytes of "xx", ESC ( J,
        // then "b".
        jis += Base64Decode(header.substr(text, end - text));
        jis += kToOneByteMode;
        at = end + kMimeWordEnd.size();
    }
    jis += header.substr(at);
    return jis;
}

std::string DecodeMimeHeader(std::string_view header) { return MimeHeaderJisToSjis(DecodeMimeHeaderWords(header)); }

std::string MimeHeaderSjisToJis(std::string_view sjis) { return SjisToJis(sjis); }

std::string MimeHeaderJisToSjis(std::string_view jis) { return JisToSjis(jis); }
