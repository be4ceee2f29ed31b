// fuzz_ftp_listing.cpp - fuzz target: FTP listing lines, masks and numbered names.
//
// Input: listing lines separated by LF. The first line also serves as a mask for the others.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "net/client/ftp_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Inputs over 65536 bytes are skipped, so each run stays short.
    if (size > 1 << 16)
        return 0;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // The mask is the first line; with no LF, find gives npos and the mask is the whole input.
    std::string_view mask = input.substr(0, input.find('\n'));
    TFTPDirectoryList list;
    size_t start = 0;
    // The loop runs while start <= size, so a trailing LF yields one last empty line and an empty
    // input is still fed once; after the last line start becomes size + 1 and the loop ends.
    while (start <= input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string_view::npos)
            end = input.size();
        std::string_view line = input.substr(start, end - start);
        // The count before AddLine is the index at which an accepted line is read back with Item.
        int32_t before = list.Count();
        if (list.AddLine(line)) {
            const TFTPFileProperty& p = list.Item(before);
            FUZZ_CHECK(!p.Name.empty());
            FUZZ_CHECK(p.FileType <= ftLink);
            FUZZ_CHECK(list.Contains(p.Name));
            FUZZ_CHECK(p.PermissionValue() >= 0 && p.PermissionValue() <= 777);
            FUZZ_CHECK(WildcardMatch(p.Name, "*", false));
            FUZZ_CHECK(WildcardMatch(p.Name, p.Name, true));
            // Only that matching against the mask returns is checked; its result is not.
            WildcardMatch(p.Name, mask, true);
            FUZZ_CHECK(NextNumberedName(p.Name) != p.Name);
        } else {
            FUZZ_CHECK(list.Count() == before);
        }
        start = end + 1;
    }
    return 0;
}
