// mail_message.h - TMailMessage: one mail message, parsed from the text a mailbox gives or composed for sending.
//
// A message is a header table, the header and body lines, the plain text, and the attachments as files. Parsing
// fills all of it from a received text: headers up to the first empty line (folded continuation lines belong to
// the header above them), then the body. A body of a multipart message is cut at its boundary lines; its
// text/plain parts (and parts without a Content-Type, which mail treats as plain text) make up Text, nested
// multipart parts are cut the same way, and every other part is an attachment: a Base64 part is decoded and saved
// under AttachPath with the name the part gives (only its last path component, so a name like "../x" cannot
// reach outside AttachPath), or in a temporary file named "gpop3..." when it gives none. Parts in other encodings
// are not saved. Parsing never fails: any byte string gives some message.
//
// The header table is a string hash table of kHeaderBuckets buckets with names compared ignoring case: a name set
// again keeps its place and its last value and spelling, and the names list (and compose) in the table's order,
// not in the order they were set.
//
// Composing writes the header table (in table order), then the Content-Type, Date,
// MIME-Version and Content-Transfer-Encoding lines the composer owns (names in the table that repeat one of them
// are left out, so a parsed message composes again with one of each), an empty line and the body: the text alone,
// or a multipart body with the text (declared iso-2022-jp, as a message without attachments is) and every
// attachment file in Base64, in lines of 76 characters. A header name
// or value holding CR or LF cannot start a line of its own: each run of line breaks is written as one blank.
// Neither direction converts character sets or encodes header words: callers convert Japanese text themselves.
//
// All texts are the engine's byte strings (CP932); attachment paths are converted to the file system's encoding
// only when a file is opened.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/hash_table.h"

// A file that composing cannot read.
class EMailFileError : public std::runtime_error
{
public:
    explicit EMailFileError(const std::string& path) : std::runtime_error("cannot open file " + path) {}
};

class TMailMessage
{
public:
    TMailMessage();

    // Empties everything but AttachPath; a new boundary.
    void Clear();
    // Clear, then reads the message text.
    void Parse(std::string_view text);
    // The message text (a new boundary each time); raises EMailFileError for an attachment it cannot read. For
    // sending, the Bcc header is left out.
    std::string Compose(bool omit_bcc = false);
    void Assign(const TMailMessage& other) { *this = other; }

    // The header table.
    std::string Header(std::string_view name) const;
    bool HasHeader(std::string_view name) const;
    void SetHeader(std::string_view name, std::string_view value);
    // The header names in table order.
    std::vector<std::string> HeaderNames() const;

    static constexpr uint32_t kHeaderBuckets = 13;

    std::vector<std::string> Attachments;
    std::vector<std::string> HeaderLines;
    std::vector<std::string> BodyLines;
    int32_t Number = 0;
    int32_t Length = 0;
    std::string Text;
    std::string Boundary;
    std::string AttachPath;

private:
    void ParsePart(const std::vector<std::string>& lines, size_t begin, size_t end, int depth);
    void ParseMultipart(const std::vector<std::string>& lines, size_t begin, size_t end,
                        const std::string& boundary, int depth);
    void SaveAttachment(const TStringHashTable& part_headers, std::string_view content);

    TStringHashTable m_Headers{kHeaderBuckets, true};
};

// ---- Helpers shared with the mail clients ----

// n letters drawn from "a"-"z" and "A"-"Z".
std::string RandomLetters(int n);
// The path with the delimiter it uses appended: "" stays "", a path with "/" ends in "/", any other in "\".
std::string IncludeTrailingDelimiter(std::string_view path);
// Splits a text into lines at CR LF, lone CR or lone LF; a final line break adds no empty line.
std::vector<std::string> SplitMailLines(std::string_view text);
// The boundary named by a Content-Type value ("" when it names none): after "boundary=", up to the closing
// double quote when it is quoted, else up to ";" or a blank.
std::string BoundaryOf(std::string_view content_type);
// The value of a parameter such as name= or filename= in a header value, quoted or not; "" when missing.
std::string ParameterOf(std::string_view header_value, std::string_view parameter);
