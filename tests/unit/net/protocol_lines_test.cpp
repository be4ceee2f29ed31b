// protocol_lines_test.cpp - replies of FTP, SMTP and POP3 servers, data addresses, dot stuffing, mail addresses.
#include "net/client/protocol_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TReplyCase {
    std::vector<std::string> lines;
    size_t lines_used; // lines fed before the reply was complete (0: never complete)
    uint32_t code;
    const char* text;
};

// The cases fix the reader's rules. A reply opened by "230-" ends only at a line with the same
// code and a space or nothing after it. Lines with other codes, leading blanks or a dash in
// between belong to the reply. Junk, four-digit and two-digit codes before a reply are skipped. A
// bare code ends the reply with empty text.
TEST(ReplyReader, SingleAndMultiLineReplies)
{
    const TReplyCase cases[] = {
        {{"220 ready"}, 1, 220, "ready"},
        {{"230-Welcome", "230 Logged in"}, 2, 230, "Logged in"},
        {{"211-Features:", " MDTM", " 1234 not an end", "211-still going", "211 End"}, 5, 211, "End"},
        {{"220-first", "331 other code inside", "220"}, 3, 220, ""},
        {{"junk before", "200 ok"}, 2, 200, "ok"},
        {{"200"}, 1, 200, ""},
        {{"2000 four digits", "20 two", "abc", "200 x"}, 4, 200, "x"},
        {{"150-open", "150-open"}, 0, 0, ""},
    };
    // Feeding stops at the first state other than rsMore, so used counts the lines up to and
    // including the one that finished the reply. Any later case lines are never fed.
    for (const TReplyCase& c : cases) {
        TReplyReader reader;
        size_t used = 0;
        TReplyReader::TState state = TReplyReader::rsMore;
        for (const std::string& line : c.lines) {
            ++used;
            state = reader.Feed(line);
            if (state != TReplyReader::rsMore)
                break;
        }
        // A reply that never completes has no code or text to compare, so only the state is
        // checked.
        if (c.lines_used == 0) {
            EXPECT_EQ(state, TReplyReader::rsMore) << c.lines[0];
            continue;
        }
        // ASSERT rather than EXPECT, so that Code and Text are not read from a reader that did not
        // finish with rsDone.
        ASSERT_EQ(state, TReplyReader::rsDone) << c.lines[0];
        EXPECT_EQ(used, c.lines_used) << c.lines[0];
        EXPECT_EQ(reader.Code(), c.code) << c.lines[0];
        EXPECT_EQ(reader.Text(), c.text) << c.lines[0];
    }
}

TEST(ReplyReader, EndlessReplyIsRefusedAndResetStartsOver)
{
    TReplyReader reader;
    TReplyReader::TState state = reader.Feed("220-start");
    int32_t lines = 1;
    // The bound of kMaxReplyLines + 10 ends the loop even if the reader keeps answering rsMore.
    // The check below asks for a refusal by line kMaxReplyLines + 1 at the latest.
    while (state == TReplyReader::rsMore && lines < kMaxReplyLines + 10) {
        state = reader.Feed("220-more");
        ++lines;
    }
    EXPECT_EQ(state, TReplyReader::rsTooLong);
    EXPECT_LE(lines, kMaxReplyLines + 1);
    // After rsTooLong, Reset lets the next line start a fresh reply, as the 250 check shows.
    reader.Reset();
    EXPECT_EQ(reader.Feed("250 ok"), TReplyReader::rsDone);
    EXPECT_EQ(reader.Code(), 250u);
}

TEST(ReplyLines, CodesAndTexts)
{
    // A code needs three leading digits: "55", "" and "x50" all give kBadReplyCode. A POP3 reply
    // counts as prOk or prErr only with the full "+OK" or "-ERR".
    EXPECT_EQ(ReplyCodeOf("550 no"), 550u);
    EXPECT_EQ(ReplyCodeOf("55"), kBadReplyCode);
    EXPECT_EQ(ReplyCodeOf(""), kBadReplyCode);
    EXPECT_EQ(ReplyCodeOf("x50 no"), kBadReplyCode);
    EXPECT_EQ(ReplyTextOf("550 no such file"), "no such file");
    EXPECT_EQ(ReplyTextOf("550"), "");
    EXPECT_EQ(PopReplyKind("+OK 2 320"), prOk);
    EXPECT_EQ(PopReplyKind("-ERR invalid"), prErr);
    EXPECT_EQ(PopReplyKind("+O"), prOther);
    EXPECT_EQ(PopReplyKind(""), prOther);
}

// A PASV reply carries six numbers h1..h4,p1,p2, and the port is p1*256+p2. For example, 4,1 gives
// 1025 and 255,255 gives 65535. The parentheses are optional and blanks are allowed. A value over
// 255, five or seven numbers, a cut-off list, non-digits and an overflowing number are all
// refused.
TEST(DataAddresses, PasvEpsvPort)
{
    struct TCase {
        const char* text;
        bool ok;
        const char* address;
        uint16_t port;
    } pasv[] = {
        {"Entering Passive Mode (127,0,0,1,4,1)", true, "127.0.0.1", 1025},
        {"Entering Passive Mode (10, 0, 0, 7, 255, 255).", true, "10.0.0.7", 65535},
        {"Entering Passive Mode 192,168,1,2,0,21", true, "192.168.1.2", 21},
        {"Entering Passive Mode (256,0,0,1,4,1)", false, "", 0},
        {"Entering Passive Mode (127,0,0,1,4)", false, "", 0},
        {"Entering Passive Mode (127,0,0,1,4,1,9)", false, "", 0},
        {"Entering Passive Mode (127,0,0,1,4,", false, "", 0},
        {"Entering Passive Mode (a,b,c,d,e,f)", false, "", 0},
        {"(99999999999999999999,0,0,1,4,1)", false, "", 0},
        {"", false, "", 0},
    };
    for (const TCase& c : pasv) {
        std::string address;
        uint16_t port = 0;
        EXPECT_EQ(ParsePasvReply(c.text, address, port), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(address, c.address);
            EXPECT_EQ(port, c.port);
        }
    }
    uint16_t port = 0;
    // EPSV wants three bars before the port. 70000 is above 65535, and two bars are not enough.
    EXPECT_TRUE(ParseEpsvReply("Entering Extended Passive Mode (|||6446|)", port));
    EXPECT_EQ(port, 6446);
    EXPECT_FALSE(ParseEpsvReply("Entering Extended Passive Mode (|||70000|)", port));
    EXPECT_FALSE(ParseEpsvReply("Entering Extended Passive Mode (||6446|)", port));
    EXPECT_FALSE(ParseEpsvReply("(|||)", port));
    EXPECT_FALSE(ParseEpsvReply("(", port));
    // PortArgument is the inverse of the PASV form: 50000 = 195*256+80 gives "195,80". An IPv6 or
    // three-part address gives an empty string.
    EXPECT_EQ(PortArgument("127.0.0.1", 1025), "127,0,0,1,4,1");
    EXPECT_EQ(PortArgument("10.1.2.3", 50000), "10,1,2,3,195,80");
    EXPECT_EQ(PortArgument("::1", 21), "");
    EXPECT_EQ(PortArgument("1.2.3", 21), "");
}

TEST(DotStuffing, BothDirections)
{
    struct TCase {
        const char* line;
        const char* sent;
    } cases[] = {{".", ".."}, {".hidden", "..hidden"}, {"..", "..."}, {"a.b", "a.b"}, {"", ""}};
    // Each case checks the round trip: DotStuff doubles a leading dot, and DotUnstuff must take
    // exactly that dot away again. An empty line stays empty.
    for (const TCase& c : cases) {
        EXPECT_EQ(DotStuff(c.line), c.sent);
        EXPECT_EQ(DotUnstuff(c.sent), c.line);
    }
}

TEST(MailAddresses, MailboxLists)
{
    // An address in angle brackets is taken from inside them, and a bare one is trimmed. In lists,
    // a comma inside quotes does not split, and empty entries are dropped.
    EXPECT_EQ(MailAddressOf("Taro <taro@example.com>"), "taro@example.com");
    EXPECT_EQ(MailAddressOf("  b@example.com "), "b@example.com");
    std::vector<std::string> expected = {"a@x", "b@y", "c@z"};
    EXPECT_EQ(MailAddressesOf("a@x, \"Doe, John\" <b@y>,, <c@z>"), expected);
    EXPECT_TRUE(MailAddressesOf(" , ").empty());
}

} // namespace
