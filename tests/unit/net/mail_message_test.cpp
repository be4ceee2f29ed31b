// mail_message_test.cpp - TMailMessage: parsing received messages, composing, and parsing what was composed.
#include "net/client/mail_message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/server_process.h"
#include "support/small_tmpfs.h"
#include "text/base64.h"

namespace {

using qvtest::kNoSmallTmpfs;
using qvtest::ReadFile;
using qvtest::RunOnSmallTmpfs;
using qvtest::TTempFolder;
using qvtest::WriteFile;

// Ends every line with '|', so empty lines show as "||" and an empty list gives "".
std::string Join(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines)
        out += line + "|";
    return out;
}

// Deterministic bytes that depend on the position and the seed, so different attachments have
// different content.
std::string BinaryBytes(size_t n, unsigned seed)
{
    std::string bytes;
    for (size_t i = 0; i < n; ++i)
        bytes += static_cast<char>((i * 131 + seed * 7 + (i >> 3)) & 0xFF);
    return bytes;
}

TEST(MailParse, PlainMessageKeepsHeadersAndBody)
{
    TMailMessage m;
    // The raw header lines keep the spaces around "hello", but Header trims them. The lone "."
    // body line is kept as it is.
    m.Parse("From: a@example.com\r\nTo: b@example.com\r\nSubject:  hello \r\nX-Empty:\r\n\r\nline 1\r\n.\r\n"
            "\r\nline 3\r\n");
    // Header names are looked up ignoring case.
    EXPECT_EQ(m.Header("from"), "a@example.com");
    EXPECT_EQ(m.Header("SUBJECT"), "hello");
    // An empty header still exists; Header gives "" for both present-empty and missing, so only
    // HasHeader tells them apart.
    EXPECT_TRUE(m.HasHeader("x-empty"));
    EXPECT_EQ(m.Header("x-missing"), "");
    EXPECT_EQ(Join(m.HeaderLines), "From: a@example.com|To: b@example.com|Subject:  hello |X-Empty:|");
    EXPECT_EQ(Join(m.BodyLines), "line 1|.||line 3|");
    // Text is the body lines each followed by CRLF.
    EXPECT_EQ(m.Text, "line 1\r\n.\r\n\r\nline 3\r\n");
    EXPECT_TRUE(m.Attachments.empty());
}

TEST(MailParse, LineEndsAndOddShapes)
{
    // headers is the expected "name=value|" list from HeaderNames and Header; body is the expected
    // Text.
    struct TCase {
        const char* text;
        const char* headers;
        const char* body;
    } cases[] = {
        {"A: 1\nB: 2\n\nx\ny", "A=1|B=2|", "x\r\ny\r\n"},              // LF only
        {"A: 1\rB: 2\r\rx\r", "A=1|B=2|", "x\r\n"},                    // CR only
        {"A: 1\r\nA: 2\r\n\r\n", "A=2|", ""},                          // a repeated name keeps the last value
        {"A: 1\r\n", "A=1|", ""},                                       // no body at all
        {"", "", ""},
        {"no colon here\r\n\r\nb", "no colon here=|", "b\r\n"},         // a name without value
        {"A: x:y: z\r\n\r\n", "A=x:y: z|", ""},                         // split at the first colon only
        {"Subject: one\r\n  two\r\n\tthree\r\n\r\n", "Subject=one two three|", ""}, // folded lines unfolded
    };
    // LF-only and CR-only line ends are both read as line breaks. Text always ends each line in
    // CRLF, a final unterminated line included, so "x\ny" becomes "x\r\ny\r\n".
    for (const TCase& c : cases) {
        TMailMessage m;
        m.Parse(c.text);
        std::string headers;
        for (const std::string& name : m.HeaderNames())
            headers += name + "=" + m.Header(name) + "|";
        EXPECT_EQ(headers, c.headers) << c.text;
        EXPECT_EQ(m.Text, c.body) << c.text;
    }
}

TEST(MailParse, MultipartTextAndBase64Attachment)
{
    TTempFolder dir;
    std::string bytes = BinaryBytes(1000, 1);
    // The encoded data is split at 76 characters onto two lines, so the decoder must join lines of
    // one part.
    std::string encoded = Base64Encode(bytes);
    std::string text = "From: a@b\r\nContent-Type: multipart/mixed; boundary=\"XyZ\"\r\n\r\n"
                       "This is a preamble.\r\n--XyZ\r\nContent-Type: text/plain\r\n\r\nHello\r\nWorld\r\n"
                       "--XyZ\r\nContent-Type: application/octet-stream; name=\"a.bin\"\r\n"
                       "Content-Transfer-Encoding: base64\r\n\r\n" +
                       encoded.substr(0, 76) + "\r\n" + encoded.substr(76) + "\r\n--XyZ--\r\nepilogue\r\n";
    TMailMessage m;
    // Decoded attachments are saved under AttachPath, named after the part's name parameter.
    m.AttachPath = dir.Path();
    m.Parse(text);
    EXPECT_EQ(m.Boundary, "XyZ");
    // Text holds only the text/plain part, starting with a CRLF; the preamble and epilogue are not
    // part of it.
    EXPECT_EQ(m.Text, "\r\nHello\r\nWorld\r\n");
    ASSERT_EQ(m.Attachments.size(), 1u);
    EXPECT_EQ(m.Attachments[0], dir.Path() + "/a.bin");
    EXPECT_EQ(ReadFile(dir / "a.bin"), bytes);
    EXPECT_EQ(m.AttachPath, dir.Path()); // parsing keeps it
}

// Filename comes from Content-Disposition or Content-Type. Path parts are stripped for both / and
// \. A name that leaves nothing usable, or no name at all, gives a temporary file. A
// quoted-printable part is not saved at all.
TEST(MailParse, AttachmentNames)
{
    TTempFolder dir;
    struct TCase {
        std::string part_headers;
        std::string saved_as; // "" when nothing is saved; "TEMP" for a gpop3 temporary file
    } cases[] = {
        {"Content-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"r.pdf\"\r\n"
         "Content-Transfer-Encoding: BASE64\r\n",
         "r.pdf"},
        {"Content-Type: image/png; name=plain.png\r\nContent-Transfer-Encoding: base64\r\n", "plain.png"},
        {"Content-Type: application/x; name=\"../../escape.bin\"\r\nContent-Transfer-Encoding: base64\r\n",
         "escape.bin"},
        {"Content-Type: application/x; name=\"..\\\\win.bin\"\r\nContent-Transfer-Encoding: base64\r\n", "win.bin"},
        {"Content-Type: application/x; name=\"..\"\r\nContent-Transfer-Encoding: base64\r\n", "TEMP"},
        {"Content-Type: application/x\r\nContent-Transfer-Encoding: base64\r\n", "TEMP"},
        {"Content-Type: application/x; name=\"q.bin\"\r\nContent-Transfer-Encoding: quoted-printable\r\n", ""},
    };
    for (const TCase& c : cases) {
        // Each case is a message with one part whose body "AAEC" must decode to the three bytes
        // checked below.
        std::string text = "Content-Type: multipart/mixed; boundary=b1\r\n\r\n--b1\r\n" + c.part_headers +
                           "\r\nAAEC\r\n--b1--\r\n";
        TMailMessage m;
        m.AttachPath = dir.Path();
        m.Parse(text);
        if (c.saved_as.empty()) {
            EXPECT_TRUE(m.Attachments.empty()) << c.part_headers;
            continue;
        }
        ASSERT_EQ(m.Attachments.size(), 1u) << c.part_headers;
        const std::string& path = m.Attachments[0];
        if (c.saved_as == "TEMP") {
            // Temporary files are recognised only by "/gpop3" in their path, since their folder is
            // not dir.
            EXPECT_NE(path.find("/gpop3"), std::string::npos) << path;
        } else {
            EXPECT_EQ(path, dir / c.saved_as);
        }
        EXPECT_EQ(ReadFile(path), std::string("\x00\x01\x02", 3));
        // Temporary files lie outside dir, so the test removes them itself.
        if (c.saved_as == "TEMP")
            std::remove(path.c_str());
    }
}

// Leading dots and spaces and trailing spaces go. Control bytes become '_'. A backslash ends a
// path part unless it is the second byte of a Shift_JIS character. The name is cut to 160 bytes,
// keeping an extension: 300 n plus ".pdf" gives 156 n plus ".pdf".
TEST(MailParse, SafeAttachmentNames)
{
    struct TCase {
        std::string given;
        std::string saved; // "" when the part names nothing usable
    } cases[] = {
        {".bashrc", "bashrc"},
        {"../../.ssh/authorized_keys", "authorized_keys"},
        {"..\\..\\boot.ini", "boot.ini"},
        {" . hidden.txt ", "hidden.txt"},
        {"..", ""},
        {"/", ""},
        {"a\x01" "b\x7F.txt", "a_b_.txt"},
        {"\x95\\.txt", "\x95\\.txt"},           // a Shift_JIS character whose second byte is "\\"
        {"dir/\x83\\\x83\\.bin", "\x83\\\x83\\.bin"},
        {std::string(300, 'n') + ".pdf", std::string(156, 'n') + ".pdf"},
        {std::string(300, 'n'), std::string(160, 'n')},
        {std::string(159, 'n') + "\x95\\\x95\\", std::string(159, 'n')}, // never half a character
    };
    // PrintToString shows the control and high bytes of the input escaped in a failure message.
    for (const TCase& c : cases)
        EXPECT_EQ(SafeAttachmentName(c.given), c.saved) << testing::PrintToString(c.given);
}

// One multipart message with a Base64 part per name (nullptr: a part without a name) holding "\0\1\2".
std::string MessageWithParts(const std::vector<const char*>& names)
{
    std::string text = "Content-Type: multipart/mixed; boundary=b1\r\n\r\n";
    for (const char* name : names) {
        text += "--b1\r\nContent-Type: application/x";
        if (name)
            text += std::string("; name=\"") + name + "\"";
        text += "\r\nContent-Transfer-Encoding: base64\r\n\r\nAAEC\r\n";
    }
    return text + "--b1--\r\n";
}

// Sorted file names of a folder; directory_iterator throws when the folder does not exist.
std::vector<std::string> NamesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// a.bin and a_000.bin are taken, so the two a.bin parts go to a_001 and a_002. .bashrc is
// sanitised to bashrc. The symlink counts as taken, so its part goes to link_000.bin and the
// outside target is never written.
TEST(MailParse, ExistingFilesAreNeverReplaced)
{
    TTempFolder dir;
    TTempFolder outside;
    ASSERT_TRUE(WriteFile(dir / "a.bin", "old a"));
    ASSERT_TRUE(WriteFile(dir / "a_000.bin", "old a_000"));
    ASSERT_TRUE(WriteFile(dir / ".bashrc", "old rc"));
    ASSERT_TRUE(WriteFile(outside / "target", "outside"));
    std::filesystem::create_symlink(outside / "target", dir / "link.bin");
    TMailMessage m;
    m.AttachPath = dir.Path();
    m.Parse(MessageWithParts({"a.bin", "a.bin", ".bashrc", "link.bin"}));
    EXPECT_EQ(m.Attachments, (std::vector<std::string>{dir / "a_001.bin", dir / "a_002.bin", dir / "bashrc",
                                                       dir / "link_000.bin"}));
    for (const std::string& path : m.Attachments)
        EXPECT_EQ(ReadFile(path), std::string("\0\1\2", 3)) << path;
    EXPECT_EQ(ReadFile(dir / "a.bin"), "old a");
    EXPECT_EQ(ReadFile(dir / "a_000.bin"), "old a_000");
    EXPECT_EQ(ReadFile(dir / ".bashrc"), "old rc");
    EXPECT_EQ(ReadFile(outside / "target"), "outside");
    // The exact listing shows nothing else was written, not even a temporary file.
    EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{".bashrc", "a.bin", "a_000.bin", "a_001.bin",
                                                             "a_002.bin", "bashrc", "link.bin", "link_000.bin"}));
}

// Past a limit parsing fails, and the files it saved before it got there go again.
TEST(MailParse, LimitsRefuseTheMessageAndLeaveNoFiles)
{
    // Each limit is tried at its value, which parses, and one past it, which throws. Three named
    // parts pass and four fail; two attachments, one nameless, pass and three fail; at 4096 bytes
    // of memory two parts pass and twenty fail.
    struct TCase {
        int32_t max_parts;
        int32_t max_attachments;
        size_t max_memory;
        std::vector<const char*> names;
        const char* error; // nullptr: parsed
    } cases[] = {
        {3, 100, 0, {"a", "b", "c"}, nullptr},
        {3, 100, 0, {"a", "b", "c", "d"}, "too many parts"},
        {100, 2, 0, {"a", nullptr}, nullptr},
        {100, 2, 0, {"a", nullptr, "c"}, "too many attachments"},
        {100, 100, 4096, {"a", "b"}, nullptr},
        {100, 100, 4096, std::vector<const char*>(20, "a"), "message too large"},
    };
    for (const TCase& c : cases) {
        TTempFolder dir;
        // A scratch folder shared with the test, so its content can be checked after the failed
        // parse; nameless parts are saved there.
        auto scratch = std::make_shared<TMailScratch>();
        TMailMessage m;
        m.AttachPath = dir.Path();
        m.MaxParts = c.max_parts;
        m.MaxAttachments = c.max_attachments;
        m.MaxMemory = c.max_memory;
        m.Scratch = scratch;
        std::string what;
        try {
            m.Parse(MessageWithParts(c.names));
        } catch (const EMailLimit& e) {
            what = e.what();
        }
        // what stays empty when Parse did not throw.
        EXPECT_EQ(what, c.error ? c.error : "") << c.names.size();
        if (c.error) {
            EXPECT_TRUE(m.Attachments.empty());
            EXPECT_TRUE(NamesIn(dir.Path()).empty());
            // The scratch folder is empty when no nameless part created one; otherwise a refused
            // message must leave it empty.
            if (!scratch->Folder().empty()) {
                EXPECT_TRUE(NamesIn(scratch->Folder()).empty());
            }
        } else {
            // On success every part is listed, named and nameless alike.
            EXPECT_EQ(m.Attachments.size(), c.names.size());
        }
    }
}

// Attachments without a name live in a private folder as long as a message (or client) holds it.
TEST(MailParse, NamelessAttachmentsGoWithTheirLastHolder)
{
    std::vector<std::string> paths;
    std::string folder;
    {
        TMailMessage copy;
        {
            TMailMessage m;
            // None of the four parts gives a usable name (none, empty, and "..." which sanitising
            // empties), so all four go to the scratch folder.
            m.Parse(MessageWithParts({nullptr, nullptr, "", "..."}));
            ASSERT_EQ(m.Attachments.size(), 4u);
            paths = m.Attachments;
            folder = m.Scratch->Folder();
            // Assign makes copy hold the same scratch folder, so the files outlive m.
            copy.Assign(m);
        }
        // m is already gone here, yet each file is still readable under the shared folder.
        for (const std::string& path : paths) {
            EXPECT_EQ(path.compare(0, folder.size(), folder), 0) << path;
            EXPECT_EQ(path.substr(folder.size(), 6), "/gpop3") << path;
            EXPECT_EQ(ReadFile(path), std::string("\0\1\2", 3)) << path;
        }
        EXPECT_NE(folder.find("/gpop3"), std::string::npos);
    }
    // Once the last holder is destroyed the folder and its files are gone.
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// An attachment that fills the disk is not saved in part, and the file of that name stays as it was.
TEST(MailParse, AFullDiskLeavesNoPartOfAnAttachment)
{
    TTempFolder dir;
    // About 200 KB of data, far more than the 64k filesystem below can hold.
    std::string big = Base64Encode(BinaryBytes(200000, 3));
    std::string text = "Content-Type: multipart/mixed; boundary=b1\r\n\r\n--b1\r\n"
                       "Content-Type: application/x; name=\"big.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    for (size_t at = 0; at < big.size(); at += 76)
        text += big.substr(at, 76) + "\r\n";
    text += "--b1\r\nContent-Type: application/x; name=\"small.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
            "AAEC\r\n--b1--\r\n";
    // The lambda's return value is the status: 0 for success and the codes listed at the final
    // check for each failure; kNoSmallTmpfs when no small filesystem could be mounted.
    int status = RunOnSmallTmpfs(dir.Path(), "64k", [&] {
        // The old file is written inside the small filesystem, so it competes for the same space.
        if (!WriteFile(dir / "big.bin", "old"))
            return 2;
        TMailMessage m;
        m.AttachPath = dir.Path();
        // Parse does not throw on a full disk: the big part is dropped and the three-byte small
        // part is still saved.
        m.Parse(text);
        if (m.Attachments != std::vector<std::string>{dir / "small.bin"})
            return 3; // the big one reported saved, or the small one lost
        if (ReadFile(dir / "big.bin") != "old")
            return 4;
        if (NamesIn(dir.Path()) != std::vector<std::string>{"big.bin", "small.bin"})
            return 5; // a part of the big one, or its temporary file, stayed
        return 0;
    });
    ASSERT_NE(status, kNoSmallTmpfs) << "no mount namespace for a small tmpfs (needs root or user namespaces)";
    EXPECT_EQ(status, 0) << "2 setup, 3 attachments listed wrongly, 4 old file changed, 5 files left";
}

TEST(MailParse, NestedMultipartAndDefaultTextParts)
{
    TTempFolder dir;
    // The outer boundary parameter is on a folded continuation line and must still be found.
    std::string text = "Content-Type: multipart/mixed;\r\n boundary=\"outer\"\r\n\r\n"
                       "--outer\r\nContent-Type: multipart/alternative; boundary=\"inner\"\r\n\r\n"
                       "--inner\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nplain\r\n"
                       "--inner\r\nContent-Type: text/html\r\n\r\n<p>html</p>\r\n--inner--\r\n"
                       "--outer\r\n\r\nno type\r\n"
                       "--outer\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment;"
                       " filename=\"x.dat\"\r\nContent-Transfer-Encoding: base64\r\n\r\neHl6\r\n--outer--\r\n";
    TMailMessage m;
    m.AttachPath = dir.Path();
    m.Parse(text);
    // Text joins the text/plain part of the inner alternative and the outer part without a
    // Content-Type. The text/html part is left out of Text and is not saved either.
    EXPECT_EQ(m.Text, "\r\nplain\r\n\r\nno type\r\n");
    ASSERT_EQ(m.Attachments.size(), 1u);
    EXPECT_EQ(ReadFile(dir / "x.dat"), "xyz");
}

TEST(MailParse, MalformedMultipartNeverFails)
{
    // An unterminated quoted boundary, a body with no delimiter, a part cut off after its headers,
    // delimiters with empty parts, and a multipart type with no boundary. Parse must neither throw
    // nor save anything for any of them.
    const char* texts[] = {
        "Content-Type: multipart/mixed; boundary=\"\r\n\r\n--\r\n",
        "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\nno delimiter at all\r\n",
        "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n",
        "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n--b\r\n--b\r\n",
        "Content-Type: multipart/mixed\r\n\r\nbody\r\n",
    };
    for (const char* text : texts) {
        TMailMessage m;
        m.Parse(text);
        EXPECT_TRUE(m.Attachments.empty()) << text;
    }
    // Deep nesting stops at a fixed depth instead of recursing without end.
    std::string deep = "Content-Type: multipart/mixed; boundary=b0\r\n\r\n";
    // 200 nested levels, each opening a new boundary that is never closed.
    for (int i = 0; i < 200; ++i)
        deep += "--b" + std::to_string(i) + "\r\nContent-Type: multipart/mixed; boundary=b" + std::to_string(i + 1) +
                "\r\n\r\n";
    TMailMessage m;
    m.Parse(deep);
    // There is no text part at any depth, so Text stays empty.
    EXPECT_EQ(m.Text, "");
}

TEST(MailCompose, PlainMessage)
{
    TMailMessage m;
    m.SetHeader("From", "a@example.com");
    m.SetHeader("To", "b@example.com");
    // An already encoded subject is written out verbatim.
    m.SetHeader("Subject", "=?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?=");
    // Both LF and CRLF line ends come out as CRLF.
    m.Text = "first\nsecond\r\n";
    std::string text = m.Compose();
    std::vector<std::string> lines = SplitMailLines(text);
    // Three set headers, four headers of the composer's own, one empty line and two body lines.
    ASSERT_EQ(lines.size(), 10u) << text;
    EXPECT_EQ(lines[0], "From: a@example.com");
    EXPECT_EQ(lines[1], "To: b@example.com");
    EXPECT_EQ(lines[2], "Subject: =?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?=");
    EXPECT_EQ(lines[3], "Content-Type: text/plain; charset=\"iso-2022-jp\"");
    EXPECT_EQ(lines[4].substr(0, 6), "Date: ");
    EXPECT_EQ(lines[4].substr(lines[4].size() - 4), " GMT");
    EXPECT_EQ(lines[5], "MIME-Version: 1.0");
    EXPECT_EQ(lines[6], "Content-Transfer-Encoding: 7bit");
    EXPECT_EQ(lines[7], "");
    EXPECT_EQ(lines[8], "first");
    EXPECT_EQ(lines[9], "second");
    // The message ends right after the body, with no extra terminator.
    EXPECT_EQ(text.substr(text.size() - 15), "first\r\nsecond\r\n");
}

// The headers list and compose in the order of their 13-bucket table (the bucket of the name's hash, the name
// compared ignoring case, first; the user collation inside a bucket), not in the order they were set or received.
TEST(MailCompose, HeadersInTableOrder)
{
    struct TCase {
        const char* Name;
        std::vector<std::string> Lines; // "Name: value", set (and, joined, parsed) in this order
        bool OmitBcc;
        std::vector<std::string> Names;
        std::vector<std::string> Composed; // the header lines before the composer's own
    };
    // Case two shows that a received Date is listed but not composed, since the composer writes
    // its own. Case three shows that re-setting a name keeps its slot and takes the new spelling.
    // Case four shows that Bcc is listed but left out when OmitBcc is set.
    const TCase cases[] = {
        {"set in another order",
         {"To: b@example.com", "Subject: hi", "From: a@example.com", "X-Mailer: q"},
         false,
         {"From", "X-Mailer", "To", "Subject"},
         {"From: a@example.com", "X-Mailer: q", "To: b@example.com", "Subject: hi"}},
        {"a received message; the composer writes its own Date",
         {"Received: r", "Message-ID: <m@h>", "Date: d", "From: f", "To: t", "Subject: s", "Reply-To: p", "Cc: c"},
         false,
         {"Reply-To", "Cc", "From", "Message-ID", "To", "Date", "Subject", "Received"},
         {"Reply-To: p", "Cc: c", "From: f", "Message-ID: <m@h>", "To: t", "Subject: s", "Received: r"}},
        {"a name set again keeps its place and takes the last spelling",
         {"Subject: one", "From: f", "subject: two"},
         false,
         {"From", "subject"},
         {"From: f", "subject: two"}},
        {"Bcc left out for sending",
         {"X-Priority: 1", "x-mailer: q", "Cc: c", "Bcc: hidden", "To: t"},
         true,
         {"Cc", "X-Priority", "x-mailer", "To", "Bcc"},
         {"Cc: c", "X-Priority: 1", "x-mailer: q", "To: t"}},
    };
    for (const TCase& c : cases) {
        TMailMessage m;
        std::string text;
        for (const std::string& line : c.Lines) {
            size_t colon = line.find(':');
            // Splits at the first colon and skips ": ", so every line must have one space after
            // its colon.
            m.SetHeader(line.substr(0, colon), line.substr(colon + 2));
            text += line + "\r\n";
        }
        EXPECT_EQ(m.HeaderNames(), c.Names) << c.Name;
        std::vector<std::string> lines = SplitMailLines(m.Compose(c.OmitBcc));
        // The composer's own headers follow the set ones, starting with Content-Type.
        ASSERT_GT(lines.size(), c.Composed.size()) << c.Name;
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + c.Composed.size()), c.Composed) << c.Name;
        EXPECT_EQ(lines[c.Composed.size()].substr(0, 13), "Content-Type:") << c.Name;

        TMailMessage parsed;
        parsed.Parse(text + "\r\nbody\r\n");
        // Parsing the same lines yields the same table order, and Assign keeps it.
        EXPECT_EQ(parsed.HeaderNames(), c.Names) << c.Name;
        TMailMessage copy;
        copy.Assign(parsed);
        EXPECT_EQ(copy.HeaderNames(), c.Names) << c.Name;
    }
}

TEST(MailCompose, LineBreaksInHeadersNeverMakeHeaderLines)
{
    TMailMessage m;
    // CR and LF in a value or a name must not start a new header line.
    m.SetHeader("Subject", "hi\r\nBcc: victim@example.com");
    m.SetHeader("X-A\nBcc", "x\n\n\rInjected: 1\r");
    m.SetHeader("To", "b@example.com");
    std::string text = m.Compose();
    TMailMessage back;
    back.Parse(text);
    EXPECT_FALSE(back.HasHeader("Bcc"));
    EXPECT_FALSE(back.HasHeader("Injected"));
    // Each run of line-break characters becomes one space; a trailing one leaves nothing, as the
    // X-A value shows.
    EXPECT_EQ(back.Header("Subject"), "hi Bcc: victim@example.com");
    EXPECT_EQ(back.Header("X-A Bcc"), "x Injected: 1");
    EXPECT_EQ(back.Header("To"), "b@example.com");
    for (const std::string& line : back.HeaderLines)
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
}

// Headers the composer writes itself, taken from a parsed message, appear only once in the
// composed text.
TEST(MailCompose, OwnHeadersAreNotRepeated)
{
    TMailMessage m;
    m.Parse("From: a@b\r\nContent-Type: text/html\r\nDate: yesterday\r\nMIME-Version: 1.0\r\n"
            "Content-Transfer-Encoding: 8bit\r\n\r\nbody\r\n");
    std::string text = m.Compose();
    for (const char* name : {"Content-Type:", "Date:", "MIME-Version:", "Content-Transfer-Encoding:"}) {
        size_t first = text.find(name);
        ASSERT_NE(first, std::string::npos) << name;
        EXPECT_EQ(text.find(name, first + 1), std::string::npos) << name;
    }
    EXPECT_NE(text.find("From: a@b\r\n"), std::string::npos);
}

TEST(MailCompose, AttachmentsRoundTrip)
{
    TTempFolder src;
    TTempFolder dst;
    std::string one = BinaryBytes(70000, 3);
    std::string two = BinaryBytes(5, 9);
    ASSERT_TRUE(WriteFile(src / "one.bin", one));
    ASSERT_TRUE(WriteFile(src / "two.dat", two));
    TMailMessage m;
    m.SetHeader("From", "a@example.com");
    m.Text = "see attached\r\n.\r\n";
    m.Attachments = {src / "one.bin", src / "two.dat"};
    std::string text = m.Compose();
    // No line is longer than mail allows.
    for (const std::string& line : SplitMailLines(text))
        EXPECT_LE(line.size(), 998u);
    EXPECT_NE(text.find("Content-Type: multipart/mixed; boundary=\"" + m.Boundary + "\"\r\n"), std::string::npos);
    EXPECT_EQ(m.Boundary.size(), 42u);
    // The closing delimiter is "--", the 42-character boundary, "--" and CRLF, so 6 bytes beside
    // the boundary.
    EXPECT_EQ(text.substr(text.size() - m.Boundary.size() - 6), "--" + m.Boundary + "--\r\n");

    TMailMessage back;
    back.AttachPath = dst.Path();
    back.Parse(text);
    EXPECT_EQ(back.Header("From"), "a@example.com");
    // Parsing puts a CRLF before the text part as in the multipart tests above, and the "." line
    // survives composing and parsing.
    EXPECT_EQ(back.Text, "\r\nsee attached\r\n.\r\n");
    ASSERT_EQ(back.Attachments.size(), 2u);
    // Attachments are saved under the base names of their source files.
    EXPECT_EQ(ReadFile(dst / "one.bin"), one);
    EXPECT_EQ(ReadFile(dst / "two.dat"), two);
}

TEST(MailCompose, MissingAttachmentRaises)
{
    TMailMessage m;
    m.Attachments = {"/nonexistent/file.bin"};
    // Compose reads each attachment file and throws EMailFileError when one cannot be read.
    EXPECT_THROW(m.Compose(), EMailFileError);
}

TEST(MailMessage, ClearKeepsAttachPathAndAssignCopies)
{
    TMailMessage m;
    m.AttachPath = "/tmp/x";
    // A body without a final line end still gets CRLF in Text.
    m.Parse("A: 1\r\n\r\nbody");
    m.Number = 4;
    TMailMessage copy;
    copy.Assign(m);
    EXPECT_EQ(copy.Header("a"), "1");
    EXPECT_EQ(copy.Number, 4);
    EXPECT_EQ(copy.Text, "body\r\n");
    std::string boundary = m.Boundary;
    // Clear keeps AttachPath but resets Number and the headers, and makes a new Boundary.
    m.Clear();
    EXPECT_EQ(m.AttachPath, "/tmp/x");
    EXPECT_EQ(m.Number, 0);
    EXPECT_TRUE(m.HeaderNames().empty());
    EXPECT_NE(m.Boundary, boundary);
}

TEST(MailHelpers, DelimitersAndParameters)
{
    // An empty path stays empty. Otherwise one delimiter is added only when missing, a backslash
    // for the C: path and a slash for the others.
    EXPECT_EQ(IncludeTrailingDelimiter(""), "");
    EXPECT_EQ(IncludeTrailingDelimiter("/tmp"), "/tmp/");
    EXPECT_EQ(IncludeTrailingDelimiter("/tmp/"), "/tmp/");
    EXPECT_EQ(IncludeTrailingDelimiter("C:\\mail"), "C:\\mail\\");
    // Names match whole and ignoring case, so "name" does not match "filename". Quotes are
    // removed, and an unterminated quote takes the rest of the text.
    EXPECT_EQ(ParameterOf("attachment; filename=\"a b.txt\"", "filename"), "a b.txt");
    EXPECT_EQ(ParameterOf("attachment; filename=\"a b.txt\"", "name"), "");
    EXPECT_EQ(ParameterOf("x; NAME=abc; y=1", "name"), "abc");
    EXPECT_EQ(ParameterOf("x; name=\"unterminated", "name"), "unterminated");
    // The parameter name is matched ignoring case, while the boundary value keeps its case.
    EXPECT_EQ(BoundaryOf("multipart/mixed; BOUNDARY=\"AbC\""), "AbC");
    std::string letters = RandomLetters(200);
    EXPECT_EQ(letters.size(), 200u);
    EXPECT_EQ(letters.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos);
}

} // namespace
