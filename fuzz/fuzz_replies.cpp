// fuzz_replies.cpp - fuzz target: reply lines of FTP, SMTP and POP3 servers, data addresses, mail addresses.
//
// Input: reply lines separated by LF, fed to one reply reader after the other; each line is also read as a PASV
// and an EPSV reply, a mailbox list and a message line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "net/client/protocol_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    TReplyReader reader;
    size_t start = 0;
    while (start <= input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string_view::npos)
            end = input.size();
        std::string_view line = input.substr(start, end - start);
        TReplyReader::TState state = reader.Feed(line);
        if (state == TReplyReader::rsDone) {
            FUZZ_CHECK(reader.Code() <= 999);
            FUZZ_CHECK(reader.Text().size() <= line.size());
            reader.Reset();
        } else if (state == TReplyReader::rsTooLong) {
            reader.Reset();
        }
        std::string address;
        uint16_t port = 0;
        if (ParsePasvReply(line, address, port))
            FUZZ_CHECK(!PortArgument(address, port).empty());
        ParseEpsvReply(line, port);
        FUZZ_CHECK(DotUnstuff(DotStuff(line)) == line);
        for (const std::string& mailbox : MailAddressesOf(line))
            FUZZ_CHECK(!mailbox.empty() && mailbox.size() <= line.size());
        start = end + 1;
    }
    return 0;
}
