// mail_message.cpp - parsing and composing mail messages.
#include "net/client/mail_message.h"

#include <algorithm>
#include <cerrno>
#include <random>

#include "net/client/ftp_listing.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/new_file.h"
#include "platform/temp_file.h"
#include "platform/whole_file.h"
#include "text/base64.h"
#include "text/cp932.h"
#include "text/http_date.h"
#include "util/ascii.h"

namespace {

// Boundaries are 42 letters drawn from 52, made anew by Clear and by each Compose.
constexpr int kBoundaryLetters = 42;
// MIME limits an encoded line to 76 characters.
constexpr size_t kBase64LineLength = 76;
// Nested multipart bodies deeper than this are not cut further; their parts are dropped.
constexpr int kMaxPartDepth = 16;
// The prefix names both the scratch folder and the nameless attachment files in it.
constexpr const char* kTempPrefix = "gpop3";
constexpr const char* kTooManyParts = "too many parts";
constexpr const char* kTooManyAttachments = "too many attachments";
constexpr const char* kTooLarge = "message too large";
// An attachment name longer than this is cut: names of 255 bytes and more fail on most file systems, and a name
// converted from Shift_JIS grows by up to half.
constexpr size_t kMaxAttachmentName = 160;
// An attachment that finds this many numbered names taken is skipped.
constexpr int kMaxNameTries = 1000;
// Decoded bytes gathered before a write.
constexpr size_t kWriteChunk = 65536;

// The header lines the composer writes itself.
constexpr std::string_view kComposedHeaders[] = {"Content-Type", "Date", "MIME-Version",
                                                 "Content-Transfer-Encoding"};

// Only ASCII letters change, so bytes of Shift_JIS characters pass through untouched.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lower(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = LowerAscii(c);
    return result;
}

bool SameText(std::string_view a, std::string_view b) { return EqualsIgnoringAsciiCase(a, b); }

// Every byte up to and including space counts as blank, control bytes among them; bytes from 0x80
// up never do.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A start past the possible match positions skips the loop and gives npos.
size_t FindNoCase(std::string_view text, std::string_view what, size_t from = 0)
{
    if (what.size() > text.size())
        return std::string_view::npos;
    for (size_t i = from; i + what.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < what.size() && LowerAscii(text[i + k]) == LowerAscii(what[k]))
            ++k;
        if (k == what.size())
            return i;
    }
    return std::string_view::npos;
}

// Each run of CR and LF as one blank, so that a value can never end its header line early.
std::string OneLine(std::string_view text)
{
    // For example, "a\r\n\r\nb" gives "a b".
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            while (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n'))
                ++i;
            result += ' ';
        } else {
            result += text[i];
        }
    }
    return result;
}

using THeaderList = TStringHashTable;

// Charges each entry's name and value as one line each, using MailLineCost.
size_t HeaderCost(const THeaderList& headers)
{
    size_t cost = 0;
    headers.ForEach([&](const TStringHashTable::TItem& item) {
        cost += MailLineCost(item.Key.size()) + MailLineCost(item.Value.size());
    });
    return cost;
}

void PutHeader(THeaderList& headers, std::string_view name, std::string_view value)
{
    headers.SetString(name, std::string(value));
}

const std::string* FindHeader(const THeaderList& headers, std::string_view name) { return headers.Find(name); }

// Header lines [begin, end) into a table: split at the first ":", both sides trimmed; a line that begins with a
// blank continues the header above it.
void ReadHeaders(const std::vector<std::string>& lines, size_t begin, size_t end, THeaderList& headers)
{
    std::string name;
    std::string value;
    bool pending = false;
    auto flush = [&] {
        if (pending)
            PutHeader(headers, name, value);
        pending = false;
    };
    for (size_t i = begin; i < end; ++i) {
        std::string_view line = lines[i];
        // Continuation applies only while a header is pending. A line that begins with a blank
        // before any header starts a header of its own. For example, "Subject: a" followed by
        // "\tb" gives "a b".
        if (pending && !line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            std::string_view more = Trim(line);
            if (!more.empty())
                value += (value.empty() ? "" : " ") + std::string(more);
            continue;
        }
        flush();
        size_t colon = line.find(':');
        name = std::string(Trim(line.substr(0, colon)));
        // A line without ":" becomes a header named by the whole trimmed line, with an empty
        // value.
        value = colon == std::string_view::npos ? std::string() : std::string(Trim(line.substr(colon + 1)));
        pending = true;
    }
    flush();
}

// When no empty line is found, the result is end, so the whole range counts as header.
size_t FirstEmptyLine(const std::vector<std::string>& lines, size_t begin, size_t end)
{
    for (size_t i = begin; i < end; ++i)
        if (lines[i].empty())
            return i;
    return end;
}

// Any line that starts with "--" and holds the boundary somewhere after it matches, the closing
// "--abc--" included for boundary "abc".
bool IsBoundaryLine(std::string_view line, std::string_view boundary)
{
    return line.size() >= 2 && line[0] == '-' && line[1] == '-' && line.find(boundary, 2) != std::string_view::npos;
}

std::string FileNamePart(std::string_view path)
{
    size_t cut = path.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

void AppendLines(std::vector<std::string>& lines, std::string_view text)
{
    std::vector<std::string> more = SplitMailLines(text);
    lines.insert(lines.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

} // namespace

// For example, where sizeof(std::string) is 32: length 10 costs 64, and length 100 costs 64 +
// (100+1+8+15)/16*16 = 64 + 112 = 176.
size_t MailLineCost(size_t length)
{
    // A string keeps up to 15 bytes inside itself; longer ones take a heap block of the bytes, their NUL and the
    // allocator's header, in steps of 16.
    size_t heap = length < 16 ? 0 : (length + 1 + 8 + 15) / 16 * 16;
    return 2 * sizeof(std::string) + heap;
}

std::string SafeAttachmentName(std::string_view name)
{
    // The last path component: "/" or "\" standing as characters of their own, never as a Shift_JIS second byte.
    size_t start = 0;
    // Steps one character at a time with Cp932CharSize, so a 0x5C second byte of a double-byte
    // character never counts as a separator.
    for (size_t i = 0; i < name.size(); i += Cp932CharSize(name, i))
        if (name[i] == '/' || name[i] == '\\')
            start = i + 1;
    name.remove_prefix(start);
    // For example, "..\\.bashrc" keeps ".bashrc" as its last component, then loses the leading dot
    // to become "bashrc".
    while (!name.empty() && (name.front() == '.' || IsBlank(name.front())))
        name.remove_prefix(1);
    while (!name.empty() && IsBlank(name.back()))
        name.remove_suffix(1);
    std::string result;
    for (size_t i = 0; i < name.size();) {
        size_t size = Cp932CharSize(name, i);
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (size == 1 && (c < 0x20 || c == 0x7F))
            result += '_';
        else
            result.append(name.substr(i, size));
        i += size;
    }
    // An extension of up to 16 bytes (dot included) is kept, and the cut falls on a character
    // boundary. For example, a 200-byte name ending ".txt" keeps 156 bytes plus ".txt", which is
    // 160 bytes.
    if (result.size() > kMaxAttachmentName) {
        size_t dot = result.rfind('.');
        std::string extension = dot != std::string::npos && result.size() - dot <= 16 ? result.substr(dot) : "";
        size_t keep = 0;
        while (keep < result.size()) {
            size_t size = Cp932CharSize(result, keep);
            if (keep + size > kMaxAttachmentName - extension.size())
                break;
            keep += size;
        }
        result = result.substr(0, keep) + extension;
    }
    return result;
}

TMailScratch::~TMailScratch()
{
    // Only a folder that was actually made is removed, together with everything in it.
    if (!m_Folder.empty())
        DeleteTree(m_Folder);
}

const std::string& TMailScratch::Folder()
{
    // m_Made is set before the attempt, so a failure that returns "" is not retried, and every
    // later call answers "".
    if (!m_Made) {
        m_Made = true;
        m_Folder = CreateTempFolder(kTempPrefix);
    }
    return m_Folder;
}

std::string RandomLetters(int n)
{
    // One generator serves all calls; it is seeded once from random_device on first use.
    static std::mt19937 generator{std::random_device{}()};
    static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::uniform_int_distribution<size_t> pick(0, kLetters.size() - 1);
    std::string result;
    for (int i = 0; i < n; ++i)
        result += kLetters[pick(generator)];
    return result;
}

std::string IncludeTrailingDelimiter(std::string_view path)
{
    if (path.empty())
        return "";
    // For example, "/tmp" gives "/tmp/" and "C:\\a" gives "C:\\a\\".
    char delimiter = path.find('/') != std::string_view::npos ? '/' : '\\';
    std::string result(path);
    if (result.back() != delimiter)
        result += delimiter;
    return result;
}

// For example, "a\r\nb\n\nc" gives "a", "b", "", "c", and "a\r\n\r\n" gives "a", "".
std::vector<std::string> SplitMailLines(std::string_view text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}

std::string ParameterOf(std::string_view header_value, std::string_view parameter)
{
    std::string key = std::string(parameter) + "=";
    size_t at = 0;
    // A hit counts only at the start of the value or after ";" or a blank, so looking up "name"
    // skips the inside of "filename=". A false hit moves the search on by one byte.
    while ((at = FindNoCase(header_value, key, at)) != std::string_view::npos) {
        char before = at == 0 ? ';' : header_value[at - 1];
        if (before == ';' || IsBlank(before))
            break;
        ++at;
    }
    if (at == std::string_view::npos)
        return "";
    std::string_view rest = header_value.substr(at + key.size());
    // For example, 'attachment; filename="a b.txt"' gives "a b.txt". A quote that never closes
    // takes the rest of the value.
    if (!rest.empty() && rest.front() == '"') {
        rest.remove_prefix(1);
        return std::string(rest.substr(0, rest.find('"')));
    }
    size_t stop = 0;
    while (stop < rest.size() && rest[stop] != ';' && !IsBlank(rest[stop]))
        ++stop;
    return std::string(rest.substr(0, stop));
}

std::string BoundaryOf(std::string_view content_type) { return ParameterOf(content_type, "boundary"); }

TMailMessage::TMailMessage() { Clear(); }

void TMailMessage::Clear()
{
    Attachments.clear();
    HeaderLines.clear();
    BodyLines.clear();
    m_Headers.Clear();
    Number = 0;
    Length = 0;
    Text.clear();
    // Clear leaves the memory and part counters alone; ParseLines resets them itself.
    Boundary = RandomLetters(kBoundaryLetters);
}

std::string TMailMessage::Header(std::string_view name) const
{
    const std::string* value = FindHeader(m_Headers, name);
    return value ? *value : std::string();
}

bool TMailMessage::HasHeader(std::string_view name) const { return FindHeader(m_Headers, name) != nullptr; }

void TMailMessage::SetHeader(std::string_view name, std::string_view value) { PutHeader(m_Headers, name, value); }

std::vector<std::string> TMailMessage::HeaderNames() const { return m_Headers.Keys(); }

void TMailMessage::Parse(std::string_view text) { ParseLines(SplitMailLines(text)); }

// With MaxMemory 0 there is no cap, but the count still grows.
void TMailMessage::Spend(size_t bytes)
{
    m_Memory += bytes;
    if (MaxMemory > 0 && m_Memory > MaxMemory)
        throw EMailLimit(kTooLarge);
}

// Text is charged only when its buffer must grow, and it grows at least twofold. For example, with
// capacity 100 and 150 needed, 200 is spent, then the old 100 is given back, so the net cost is
// 100.
void TMailMessage::AppendText(std::string_view line)
{
    size_t need = Text.size() + line.size() + 2;
    if (need > Text.capacity()) {
        // The new buffer counts while the old one is still held; the old one goes once the text has moved.
        size_t grown = std::max(need, Text.capacity() * 2);
        Spend(grown);
        Text.reserve(grown);
        m_Memory -= m_TextBuffer;
        m_TextBuffer = grown;
    }
    Text += line;
    Text += "\r\n";
}

void TMailMessage::ParseLines(std::vector<std::string> lines)
{
    Clear();
    std::string().swap(Text); // the last message's text buffer goes too
    m_Memory = 0;
    m_TextBuffer = 0;
    m_Parts = 0;
    m_Saved.clear();
    try {
        // Every line is charged before any header is read, so an oversized message fails before
        // anything is parsed or saved.
        for (const std::string& line : lines)
            Spend(MailLineCost(line.size()));
        // The lines move into place: the body keeps the list, the header lines leave its front.
        size_t separator = FirstEmptyLine(lines, 0, lines.size());
        BodyLines = std::move(lines);
        HeaderLines.assign(std::make_move_iterator(BodyLines.begin()),
                           std::make_move_iterator(BodyLines.begin() + static_cast<std::ptrdiff_t>(separator)));
        // The header lines and their empty line leave the body. Without an empty line, separator
        // equals the size and the body is empty.
        BodyLines.erase(BodyLines.begin(),
                        BodyLines.begin() + static_cast<std::ptrdiff_t>(std::min(separator + 1, BodyLines.size())));
        ReadHeaders(HeaderLines, 0, HeaderLines.size(), m_Headers);
        Spend(HeaderCost(m_Headers));

        std::string content_type = Lower(Header("Content-Type"));
        // The boundary is taken from the value before lowering, so its letters keep their case
        // when matched against lines.
        std::string boundary = BoundaryOf(Header("Content-Type"));
        // A multipart type without a boundary is read as plain text.
        if (content_type.find("multipart/") != std::string::npos && !boundary.empty()) {
            Boundary = boundary;
            ParseMultipart(BodyLines, 0, BodyLines.size(), boundary, 0);
            return;
        }
        for (const std::string& line : BodyLines)
            AppendText(line);
    } catch (...) {
        // A message refused halfway leaves nothing on disk: nobody learns the names of what it saved.
        for (const std::string& path : m_Saved)
            DeleteFileAt(path);
        m_Saved.clear();
        Attachments.clear();
        throw;
    }
}

void TMailMessage::ParseMultipart(const std::vector<std::string>& lines, size_t begin, size_t end,
                                  const std::string& boundary, int depth)
{
    // Lines before the first boundary line are skipped. Each part spans the lines between two
    // boundary lines, and lines after the last one are never parsed. For example, "--b", "A",
    // "--b", "B", "--b--" gives parts [1,2) and [3,4).
    size_t i = begin;
    while (i < end && !IsBoundaryLine(lines[i], boundary))
        ++i;
    if (i == end)
        return;
    size_t part_begin = i + 1;
    for (i = part_begin; i < end; ++i) {
        if (!IsBoundaryLine(lines[i], boundary))
            continue;
        ParsePart(lines, part_begin, i, depth);
        part_begin = i + 1;
    }
}

void TMailMessage::ParsePart(const std::vector<std::string>& lines, size_t begin, size_t end, int depth)
{
    // The count covers every part, multipart containers and nested parts included.
    if (++m_Parts > MaxParts)
        throw EMailLimit(kTooManyParts);
    size_t separator = FirstEmptyLine(lines, begin, end);
    THeaderList part_headers(TMailMessage::kHeaderBuckets, true);
    ReadHeaders(lines, begin, separator, part_headers);
    size_t header_cost = HeaderCost(part_headers);
    Spend(header_cost);
    const std::string* type_value = FindHeader(part_headers, "Content-Type");
    // A part without a Content-Type is plain text, so type_value is dereferenced only in the
    // multipart branch, where it was found.
    std::string type = type_value ? Lower(*type_value) : "text/plain";

    if (type.find("multipart/") != std::string::npos) {
        std::string boundary = BoundaryOf(*type_value);
        // Parts nested at the depth limit are dropped silently. separator < end ensures the part
        // has a body to cut.
        if (!boundary.empty() && depth + 1 < kMaxPartDepth && separator < end)
            ParseMultipart(lines, separator + 1, end, boundary, depth + 1);
    } else if (type.find("text/plain") != std::string::npos) {
        // The content starts with the empty line that ends the part's header.
        for (size_t i = separator; i < end; ++i)
            AppendText(lines[i]);
    } else {
        SaveAttachment(part_headers, lines, separator, end);
    }
    // The part's header table is freed on return, so its cost is given back.
    m_Memory -= header_cost;
}

void TMailMessage::SaveAttachment(const THeaderList& part_headers, const std::vector<std::string>& lines,
                                  size_t begin, size_t end)
{
    const std::string* encoding = FindHeader(part_headers, "Content-Transfer-Encoding");
    // This check runs before the attachment limit, so parts in other encodings never count against
    // MaxAttachments.
    if (!encoding || !SameText(Trim(*encoding), "base64"))
        return;
    if (static_cast<int32_t>(Attachments.size()) >= MaxAttachments)
        throw EMailLimit(kTooManyAttachments);
    std::string name;
    if (const std::string* type = FindHeader(part_headers, "Content-Type"))
        name = SafeAttachmentName(ParameterOf(*type, "name"));
    if (name.empty())
        if (const std::string* disposition = FindHeader(part_headers, "Content-Disposition"))
            name = SafeAttachmentName(ParameterOf(*disposition, "filename"));

    // A Linux folder: "/" joins it and the name ("" is the current folder).
    std::string folder = AttachPath;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    std::string scratch;
    // The scratch folder is made only for a nameless part. If it cannot be made, the part is
    // skipped.
    if (name.empty()) {
        if (!Scratch)
            Scratch = std::make_shared<TMailScratch>();
        scratch = Scratch->Folder();
        if (scratch.empty())
            return;
    }
    TNewFile file;
    if (!file.Open(name.empty() ? scratch : Cp932ToUtf8(folder)))
        return;
    TBase64Decoder decoder;
    std::string bytes;
    for (size_t i = begin; i < end; ++i) {
        decoder.Feed(lines[i], bytes);
        // Decoded bytes are written in chunks of about 64 KiB, so even a large attachment holds
        // little in memory; those bytes are never charged to MaxMemory.
        if (bytes.size() >= kWriteChunk) {
            if (!file.Write(bytes))
                return;
            bytes.clear();
        }
    }
    // Writes out whatever the decoder still holds at the end of the part.
    decoder.Finish(bytes);
    if (!file.Write(bytes))
        return;

    if (name.empty()) {
        // A fresh name of the private folder: taken only by a file this process made, so a few tries suffice.
        file.MakePrivate();
        for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
            std::string path = scratch + "/" + kTempPrefix + RandomLetters(10);
            if (file.Commit(path)) {
                // Attachments gets the CP932 path for callers, and m_Saved gets the UTF-8 path
                // used for deletion.
                Attachments.push_back(Utf8ToCp932(path));
                m_Saved.push_back(path);
                return;
            }
            if (file.Error() != EEXIST)
                return;
        }
        return;
    }
    // A taken name moves on to the next numbered name. Any other error, or 1000 taken names, skips
    // the attachment.
    for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
        std::string path = folder + name;
        if (file.Commit(Cp932ToUtf8(path))) {
            Attachments.push_back(path);
            m_Saved.push_back(Cp932ToUtf8(path));
            return;
        }
        if (file.Error() != EEXIST)
            return;
        name = NextNumberedName(name);
    }
}

std::string TMailMessage::Compose(bool omit_bcc)
{
    // HeaderLines and BodyLines are rebuilt, so after composing they hold the composed message
    // rather than the parsed one.
    Boundary = RandomLetters(kBoundaryLetters);
    HeaderLines.clear();
    BodyLines.clear();
    m_Headers.ForEach([&](const TStringHashTable::TItem& item) {
        bool owned = std::any_of(std::begin(kComposedHeaders), std::end(kComposedHeaders),
                                 [&](std::string_view composed) { return SameText(composed, item.Key); });
        if (!owned && !(omit_bcc && SameText(item.Key, "Bcc")))
            HeaderLines.push_back(OneLine(item.Key) + ": " + OneLine(item.Value));
    });
    if (Attachments.empty())
        HeaderLines.push_back("Content-Type: text/plain; charset=\"iso-2022-jp\"");
    else
        HeaderLines.push_back("Content-Type: multipart/mixed; boundary=\"" + Boundary + "\"");
    HeaderLines.push_back("Date: " + FormatHttpDateMs(NowMs()));
    HeaderLines.push_back("MIME-Version: 1.0");
    HeaderLines.push_back("Content-Transfer-Encoding: 7bit");
    HeaderLines.push_back("");

    if (Attachments.empty()) {
        AppendLines(BodyLines, Text);
    } else {
        BodyLines.push_back("--" + Boundary);
        BodyLines.push_back("Content-Type: text/plain; charset=\"iso-2022-jp\"");
        BodyLines.push_back("");
        AppendLines(BodyLines, Text);
        for (const std::string& path : Attachments) {
            std::string bytes;
            // Each attachment is read whole. A failure names the CP932 path, and BodyLines is then
            // left partly built.
            if (!ReadWholeFile(Cp932ToUtf8(path), bytes))
                throw EMailFileError(path);
            std::string name = OneLine(FileNamePart(path));
            // Quotes become "_" so the name cannot close its quoted parameter; for example,
            // 'a"b.txt' gives "a_b.txt".
            std::replace(name.begin(), name.end(), '"', '_');
            BodyLines.push_back("--" + Boundary);
            BodyLines.push_back("Content-Type: application/octet-stream; name=\"" + name + "\"");
            BodyLines.push_back("Content-Disposition: filename=\"" + name + "\"");
            BodyLines.push_back("Content-Transfer-Encoding: Base64");
            BodyLines.push_back("");
            // For example, 100 bytes encode to 136 characters, written as lines of 76 and 60.
            std::string encoded = Base64Encode(bytes);
            for (size_t at = 0; at < encoded.size(); at += kBase64LineLength)
                BodyLines.push_back(encoded.substr(at, kBase64LineLength));
        }
        BodyLines.push_back("--" + Boundary + "--");
    }

    // The empty header line pushed last becomes the blank line between header and body.
    std::string result;
    for (const std::string& line : HeaderLines)
        result += line + "\r\n";
    for (const std::string& line : BodyLines)
        result += line + "\r\n";
    return result;
}
