// protocol_lines.h - the line-level pieces of the FTP, POP3 and SMTP clients, free of any socket.
//
// Replies. An FTP or SMTP reply is one line "ddd text", or several: a first line "ddd-text", any lines, and a last
// line that begins with the same three digits and a blank (or is just those digits). TReplyReader is fed the lines
// one at a time and says when the reply is complete; lines before a reply starts that are no reply line at all are
// skipped. A reply longer than kMaxReplyLines lines is refused, so a peer that never ends one cannot keep a client
// reading forever. A POP3 reply is one line beginning "+OK" or "-ERR".
//
// Data addresses. The PASV reply names an address and a port as six numbers "h1,h2,h3,h4,p1,p2", normally in
// parentheses; the EPSV reply names only a port, "(|||port|)". Both parsers refuse numbers out of range.
//
// Dot stuffing. In the mail protocols a line "." ends a message, so a message line that begins with "." is sent
// with one more "." before it and read back without it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int32_t kMaxReplyLines = 10000;
inline constexpr uint32_t kBadReplyCode = 999;

class TReplyReader
{
public:
    enum TState { rsMore, rsDone, rsTooLong };
    // Takes the next line of the reply.
    TState Feed(std::string_view line);
    // After rsDone: the code of the last line (kBadReplyCode when it has none) and its text from the fifth character.
    uint32_t Code() const { return m_Code; }
    const std::string& Text() const { return m_Text; }
    // Ready for the next reply.
    void Reset();

private:
    bool m_Multi = false;
    std::string m_MultiCode;
    int32_t m_Lines = 0;
    uint32_t m_Code = kBadReplyCode;
    std::string m_Text;
};

// The reply code of a line: its first three characters as a number, kBadReplyCode when they are not three digits.
uint32_t ReplyCodeOf(std::string_view line);
// The text of a reply line: from its fifth character on ("" for a shorter line).
std::string ReplyTextOf(std::string_view line);

// Reads "h1,h2,h3,h4,p1,p2" from a PASV reply text; address as the dotted text.
bool ParsePasvReply(std::string_view text, std::string& address, uint16_t& port);
// Reads the port of an EPSV reply text "(|||port|)".
bool ParseEpsvReply(std::string_view text, uint16_t& port);
// "h1,h2,h3,h4,p1,p2" for a PORT command; "" when the address is not a dotted IPv4 address.
std::string PortArgument(std::string_view dotted_address, uint16_t port);

enum TPopReplyKind { prOk, prErr, prOther };
TPopReplyKind PopReplyKind(std::string_view line);

// A message line as sent (one more "." before a leading ".") and as read (one leading "." of two removed).
std::string DotStuff(std::string_view line);
std::string DotUnstuff(std::string_view line);

// The address of a mailbox text: what stands between "<" and ">" when it holds them, else the text trimmed.
std::string MailAddressOf(std::string_view mailbox);
// The addresses of a list of mailboxes separated by "," (commas inside quotes or angle brackets do not
// separate); empty entries are left out.
std::vector<std::string> MailAddressesOf(std::string_view mailboxes);
