// protocol_lines.cpp - replies, data addresses, dot stuffing and mail addresses.
#include "net/client/protocol_lines.h"

#include <charconv>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Compared as unsigned, so any control byte or space counts as blank while bytes from 0x80 up do
// not.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool HasCode(std::string_view line) { return line.size() >= 3 && IsDigit(line[0]) && IsDigit(line[1]) && IsDigit(line[2]); }

// At most ten digits always fit in uint64_t, so from_chars cannot overflow before the limit check:
// " 255" passes with limit 255, "256" and "-1" fail, and an empty text fails.
bool ReadSmall(std::string_view text, uint32_t limit, uint32_t& value)
{
    text = Trim(text);
    if (text.empty() || text.size() > 10)
        return false;
    for (char c : text)
        if (!IsDigit(c))
            return false;
    uint64_t result = 0;
    std::from_chars(text.data(), text.data() + text.size(), result);
    if (result > limit)
        return false;
    value = static_cast<uint32_t>(result);
    return true;
}

} // namespace

uint32_t ReplyCodeOf(std::string_view line)
{
    // "250 OK" gives 2*100 + 5*10 + 0 = 250.
    return HasCode(line) ? static_cast<uint32_t>((line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0'))
                         : kBadReplyCode;
}

// "250 OK" gives "OK"; "250" or "250 " gives "".
std::string ReplyTextOf(std::string_view line) { return line.size() > 4 ? std::string(line.substr(4)) : ""; }

void TReplyReader::Reset()
{
    m_Multi = false;
    m_MultiCode.clear();
    m_Lines = 0;
    m_Code = kBadReplyCode;
    m_Text.clear();
}

TReplyReader::TState TReplyReader::Feed(std::string_view line)
{
    if (++m_Lines > kMaxReplyLines)
        return rsTooLong;
    // A final line is three digits followed by a blank or by nothing.
    bool last = HasCode(line) && (line.size() == 3 || line[3] == ' ');
    if (!m_Multi) {
        // "250-first" opens a multi-line reply with code "250"; "251 x" inside it stays rsMore,
        // and only "250 done" finishes it.
        if (HasCode(line) && line.size() > 3 && line[3] == '-') {
            m_Multi = true;
            m_MultiCode = std::string(line.substr(0, 3));
            return rsMore;
        }
        // Lines before a reply starts that are not reply lines are skipped.
        if (!last)
            return rsMore;
    } else if (!last || line.substr(0, 3) != m_MultiCode) {
        return rsMore;
    }
    m_Code = ReplyCodeOf(line);
    m_Text = ReplyTextOf(line);
    return rsDone;
}

bool ParsePasvReply(std::string_view text, std::string& address, uint16_t& port)
{
    // The numbers in parentheses; a reply without them is searched for the first run of six numbers.
    size_t open = text.find('(');
    std::string_view inner;
    if (open != std::string_view::npos) {
        size_t close = text.find(')', open);
        if (close == std::string_view::npos)
            return false;
        inner = text.substr(open + 1, close - open - 1);
    } else {
        // Without parentheses, "Entering Passive Mode 192,168,1,2,4,1" yields the run
        // "192,168,1,2,4,1".
        size_t start = 0;
        while (start < text.size() && !IsDigit(text[start]))
            ++start;
        size_t stop = start;
        while (stop < text.size() && (IsDigit(text[stop]) || text[stop] == ','))
            ++stop;
        inner = text.substr(start, stop - start);
    }
    uint32_t numbers[6] = {};
    size_t count = 0;
    size_t start = 0;
    // The loop runs to i == size so the last field is read too; a seventh field fails at count ==
    // 6.
    for (size_t i = 0; i <= inner.size(); ++i) {
        if (i < inner.size() && inner[i] != ',')
            continue;
        if (count == 6 || !ReadSmall(inner.substr(start, i - start), 255, numbers[count]))
            return false;
        ++count;
        start = i + 1;
    }
    if (count != 6)
        return false;
    address = std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." + std::to_string(numbers[2]) +
              "." + std::to_string(numbers[3]);
    // p1 4 and p2 1 give port 4 * 256 + 1 = 1025.
    port = static_cast<uint16_t>(numbers[4] * 256 + numbers[5]);
    return true;
}

bool ParseEpsvReply(std::string_view text, uint16_t& port)
{
    size_t open = text.find('(');
    size_t close = open == std::string_view::npos ? open : text.find(')', open);
    // close must be at least five past open, so inner holds four or more characters before front()
    // reads it.
    if (close == std::string_view::npos || close - open < 5)
        return false;
    std::string_view inner = text.substr(open + 1, close - open - 1);
    char delimiter = inner.front();
    if (inner.size() < 5 || inner[1] != delimiter || inner[2] != delimiter || inner.back() != delimiter)
        return false;
    uint32_t value = 0;
    // For "(|||6446|)", inner is "|||6446|" and substr(3, size - 4) is "6446"; port 0 is refused.
    if (!ReadSmall(inner.substr(3, inner.size() - 4), 65535, value) || value == 0)
        return false;
    port = static_cast<uint16_t>(value);
    return true;
}

std::string PortArgument(std::string_view dotted_address, uint16_t port)
{
    std::string result;
    size_t count = 0;
    size_t start = 0;
    for (size_t i = 0; i <= dotted_address.size(); ++i) {
        if (i < dotted_address.size() && dotted_address[i] != '.')
            continue;
        uint32_t value = 0;
        if (count == 4 || !ReadSmall(dotted_address.substr(start, i - start), 255, value))
            return "";
        result += std::to_string(value) + ",";
        ++count;
        start = i + 1;
    }
    if (count != 4)
        return "";
    return result + std::to_string(port / 256) + "," + std::to_string(port % 256);
}

TPopReplyKind PopReplyKind(std::string_view line)
{
    // substr of a shorter line yields the whole line, so "" or "+O" is prOther.
    if (line.substr(0, 3) == "+OK")
        return prOk;
    if (line.substr(0, 4) == "-ERR")
        return prErr;
    return prOther;
}

std::string DotStuff(std::string_view line)
{
    // ".x" is sent as "..x".
    return !line.empty() && line.front() == '.' ? "." + std::string(line) : std::string(line);
}

std::string DotUnstuff(std::string_view line)
{
    // "..x" reads back as ".x"; a lone "." is left alone, and ReadMessage has already taken it as
    // the end.
    return line.size() >= 2 && line[0] == '.' && line[1] == '.' ? std::string(line.substr(1)) : std::string(line);
}

std::string MailAddressOf(std::string_view mailbox)
{
    // rfind makes the last bracket pair count: "A <x> <y@z>" gives "y@z".
    size_t open = mailbox.rfind('<');
    if (open != std::string_view::npos) {
        size_t close = mailbox.find('>', open);
        if (close != std::string_view::npos)
            return std::string(Trim(mailbox.substr(open + 1, close - open - 1)));
    }
    return std::string(Trim(mailbox));
}

std::vector<std::string> MailAddressesOf(std::string_view mailboxes)
{
    std::vector<std::string> result;
    bool quoted = false;
    int angle = 0;
    size_t start = 0;
    // The loop reaches i == size so the final entry is emitted; "\"Doe, J\" <j@x>, k@y" gives j@x
    // and k@y.
    for (size_t i = 0; i <= mailboxes.size(); ++i) {
        if (i < mailboxes.size()) {
            char c = mailboxes[i];
            if (c == '"')
                quoted = !quoted;
            else if (!quoted && c == '<')
                ++angle;
            else if (!quoted && c == '>' && angle > 0)
                --angle;
            if (c != ',' || quoted || angle > 0)
                continue;
        }
        std::string address = MailAddressOf(mailboxes.substr(start, i - start));
        // Empty entries such as the middle of "a@b,,c@d" are dropped.
        if (!address.empty())
            result.push_back(address);
        start = i + 1;
    }
    return result;
}
