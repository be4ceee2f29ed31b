// fuzz_mail.cpp - fuzz target: parsing a mail message, and composing it again.
//
// Input: a message text. Attachments are saved into a private folder that is emptied after every input, so the
// target leaves no files behind. A message past the part limit must leave none itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "net/client/mail_message.h"

namespace {

std::string& Folder()
{
    static std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "qv-fuzz-mail-XXXXXX").string();
        FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
        setenv("TMPDIR", pattern.c_str(), 1); // unnamed attachments land here too
        return pattern;
    }();
    return folder;
}

void EmptyFolder()
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(Folder(), error))
        std::filesystem::remove_all(entry.path(), error);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    TMailMessage message;
    message.AttachPath = Folder();
    message.MaxParts = 50; // low enough for fuzzed inputs to reach, so the refusal's clean-up is fuzzed too
    try {
        message.Parse(text);
    } catch (const EMailLimit&) {
        // A refused message leaves no file of its own behind.
        FUZZ_CHECK(message.Attachments.empty());
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(Folder(), error))
            FUZZ_CHECK(!entry.is_regular_file());
        EmptyFolder();
        return 0;
    }
    for (const std::string& path : message.Attachments)
        FUZZ_CHECK(path.compare(0, Folder().size(), Folder()) == 0); // nothing is written outside the folder
    FUZZ_CHECK(message.Text.size() <= text.size() * 2 + 2);

    // What was parsed composes, and the composed headers read back as the same table.
    message.Attachments.clear();
    std::string composed = message.Compose();
    TMailMessage back;
    back.AttachPath = Folder();
    back.Parse(composed);
    for (const std::string& line : back.HeaderLines)
        FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
    for (const std::string& name : message.HeaderNames()) {
        if (name.find_first_of("\r\n:") != std::string::npos || name.empty() || name.front() <= ' ' ||
            name.back() <= ' ')
            continue;
        std::string value = message.Header(name);
        if (value.find_first_of("\r\n") != std::string::npos)
            continue;
        FUZZ_CHECK(back.HasHeader(name));
    }
    EmptyFolder();
    return 0;
}
