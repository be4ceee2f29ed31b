// mail_message.h - TMailMessage: one mail message, parsed from the text a mailbox gives or composed for sending.
//
// A message is a header table, the header and body lines, the plain text, and the attachments as files. Parsing
// fills all of it from a received text: headers up to the first empty line (folded continuation lines belong to
// the header above them), then the body. A body of a multipart message is cut at its boundary lines; its
// text/plain parts (and parts without a Content-Type, which mail treats as plain text) make up Text, nested
// multipart parts are cut the same way, and every other part is an attachment. A Base64 part is decoded as it is
// read and saved:
//   - under the name the part gives, in the folder AttachPath ("" the current folder). Only the name's last path
//     component counts, leading dots and blanks are dropped (no hidden files such as ".bashrc"), control bytes
//     become "_" and an overlong name is cut, so a name like "../x" cannot reach outside the folder. An existing
//     file is never replaced: the attachment takes the next free name of the series a.txt, a_000.txt, a_001.txt,
//     given to it only once it is whole on disk (platform/new_file.h), so a full disk leaves no part of it;
//   - in a file named "gpop3..." in the private folder of Scratch when it gives no usable name. That folder and
//     its files go when the last message (or client) holding it does, at the end of a run at the latest.
// Parts in other encodings are not saved; an attachment that cannot be written is skipped.
//
// Limits. A received message is outside input: MaxParts caps the parts (nested ones included), MaxAttachments the
// attachments saved, and MaxMemory (0: none) what the message may take in memory while parsed (its lines, header
// table and text, with what holding them costs, MailLineCost). Past any of them parsing raises EMailLimit, after
// removing every file it saved. Short of them parsing never fails: any byte string gives some message.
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
#include <memory>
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

// A received message beyond one of the parsing limits; what() says which.
class EMailLimit : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The private folder for attachments without a name: made on first use in the system's temporary folder (its name
// starts with "gpop3"), removed with everything in it when the last holder lets it go.
class TMailScratch
{
public:
    TMailScratch() = default;
    ~TMailScratch();
    TMailScratch(const TMailScratch&) = delete;
    TMailScratch& operator=(const TMailScratch&) = delete;
    // The folder (UTF-8), "" when it cannot be made.
    const std::string& Folder();

private:
    std::string m_Folder;
    bool m_Made = false;
};

inline constexpr int32_t kDefaultMailParts = 1000;
inline constexpr int32_t kDefaultMailAttachments = 100;

// What holding one line of `length` bytes in a list of lines costs in memory: the bytes, the string around them
// and its slot in the list (counted twice: a growing list holds spare slots).
size_t MailLineCost(size_t length);

class TMailMessage
{
public:
    TMailMessage();

    // Empties everything but AttachPath, the limits and Scratch; a new boundary.
    void Clear();
    // Clear, then reads the message text. Raises EMailLimit past a limit.
    void Parse(std::string_view text);
    // The same for a message already cut into lines, which it takes over.
    void ParseLines(std::vector<std::string> lines);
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
    int32_t MaxParts = kDefaultMailParts;
    int32_t MaxAttachments = kDefaultMailAttachments;
    size_t MaxMemory = 0;
    std::shared_ptr<TMailScratch> Scratch; // made on the first nameless attachment when not given

private:
    void ParsePart(const std::vector<std::string>& lines, size_t begin, size_t end, int depth);
    void ParseMultipart(const std::vector<std::string>& lines, size_t begin, size_t end,
                        const std::string& boundary, int depth);
    void SaveAttachment(const TStringHashTable& part_headers, const std::vector<std::string>& lines, size_t begin,
                        size_t end);
    // Counts bytes against MaxMemory; EMailLimit past it.
    void Spend(size_t bytes);
    void AppendText(std::string_view line);

    TStringHashTable m_Headers{kHeaderBuckets, true};
    size_t m_Memory = 0;
    size_t m_TextBuffer = 0; // the part of m_Memory that is Text's buffer
    int32_t m_Parts = 0;
    std::vector<std::string> m_Saved; // UTF-8 paths of the files this parse saved
};

// ---- Helpers shared with the mail clients ----

// The name a part gives as a file name to save under: its last path component ("/" and "\\" outside Shift_JIS
// characters), without leading dots and blanks, control bytes as "_", at most 160 bytes (the extension kept);
// "" when nothing usable is left.
std::string SafeAttachmentName(std::string_view name);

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
