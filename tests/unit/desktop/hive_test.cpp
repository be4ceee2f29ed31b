// hive_test.cpp - the registry stand-in: keys as paths, values that the INI form could not hold as they are, the
// keys implied below a created one, and two processes writing at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/errors.h"
#include "desktop_support.h"
#include "host/registry_hive.h"

namespace {

using TNames = std::vector<std::string>;

// Each test gets a new scratch directory and a hive whose file lies in the subdirectory "sub".
// Nothing in this file creates that directory, yet later checks find the file in it.
class HiveTest : public ::testing::Test
{
protected:
    TScratchDir m_Dir;
    TRegistryHive m_Hive{m_Dir / "sub/registry.ini"};

    std::string Read(const std::string& key, const std::string& name)
    {
        std::string value;
        // A missing value becomes "(none)", which no test writes as a value, so an absent value
        // stays distinct from the empty one written below.
        return m_Hive.ReadValue(key, name, value) ? value : "(none)";
    }
};

TEST_F(HiveTest, NormalisesKeyPaths)
{
    EXPECT_EQ(TRegistryHive::NormalKey("\\a\\\\b\\"), "a\\b");
    EXPECT_EQ(TRegistryHive::NormalKey(""), "");
    // JoinKey adds a separator only when both sides are non-empty, so joining with the root key or
    // with an empty name gives the other side unchanged.
    EXPECT_EQ(TRegistryHive::JoinKey("a\\b", "c"), "a\\b\\c");
    EXPECT_EQ(TRegistryHive::JoinKey("a", ""), "a");
    EXPECT_EQ(TRegistryHive::JoinKey("", "c"), "c");
}

TEST_F(HiveTest, ValuesSurviveWhatTheFormCannotHold)
{
    // Each pair would break a plain name=value line: line breaks, '=', a leading '[' or ';',
    // quotes, surrounding blanks, an empty value and non-ASCII bytes. Since the file escapes with
    // percent signs (as x%3D1 shows elsewhere), "100%41" checks that a literal percent sign is not
    // read back as an escape.
    const std::vector<std::pair<std::string, std::string>> values = {
        {"plain", "text"},
        {"lines", "one\r\ntwo\nthree"},
        {"a=b", "x=y"},
        {"[bracket]", "[not a section]"},
        {";comment", ";not a comment"},
        {"quotes", "\"quoted\""},
        {" blanks ", "  around  "},
        {"percent", "100%41"},
        {"empty", ""},
        {"\x83\x65\x83\x58\x83\x67", "\x93\xfa\x96\x7b\x8c\xea"}, // CP932 name and value
    };
    for (const auto& [name, value] : values)
        m_Hive.WriteValue("Software\\Test", name, value);
    for (const auto& [name, value] : values)
        EXPECT_EQ(Read("software\\TEST", name), value) << name;
    TNames names;
    ASSERT_TRUE(m_Hive.ValueNames("Software\\Test", names));
    ASSERT_EQ(names.size(), values.size());
    // Names come back in the order they were written, not sorted; sorted order would put " blanks
    // " first.
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(names[i], values[i].first);
    // The file is UTF-8 text with one line per value.
    struct stat st {};
    ASSERT_EQ(stat((m_Dir / "sub/registry.ini").c_str(), &st), 0);
    // Only the owner may read or write the file (0600).
    EXPECT_EQ(st.st_mode & 0777, 0600u); // the user's settings are the user's
    std::string file = ReadFileBytes(m_Dir / "sub/registry.ini");
    // Sections end their lines with CR LF, and the key keeps the case it was written with.
    EXPECT_NE(file.find("[Software\\Test]\r\n"), std::string::npos);
    // The CP932 name and value from the list appear in the file as UTF-8, with no escaping.
    EXPECT_NE(file.find("\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88=\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\r\n"),
              std::string::npos);
}

TEST_F(HiveTest, KeysBetweenTheRootAndACreatedKeyExist)
{
    // Creating a key or writing a value makes every ancestor exist as well. After these three
    // calls, "", "A" and "A\B" exist without ever being created.
    m_Hive.CreateKey("A\\B\\C");
    m_Hive.WriteValue("A\\D", "v", "1");
    m_Hive.WriteValue("A2", "v", "1");
    EXPECT_TRUE(m_Hive.KeyExists(""));
    EXPECT_TRUE(m_Hive.KeyExists("a"));
    EXPECT_TRUE(m_Hive.KeyExists("A\\b"));
    EXPECT_TRUE(m_Hive.KeyExists("A\\B\\C"));
    // The adjacent literals join to A\B\X, a sibling of C that was never written.
    EXPECT_FALSE(m_Hive.KeyExists("A\\B\\C\\D"));
    EXPECT_FALSE(m_Hive.KeyExists("A\\B\\"  "X"));
    TNames names;
    ASSERT_TRUE(m_Hive.SubkeyNames("a", names));
    // Only direct children are listed, in the case they were written. C is a grandchild of A and
    // is not listed, and "A2" is not a child of "A" even though it shares the prefix.
    EXPECT_EQ(names, (TNames{"B", "D"}));
    ASSERT_TRUE(m_Hive.SubkeyNames("", names));
    EXPECT_EQ(names, (TNames{"A", "A2"}));
    // A key that exists only through a descendant has no values, and listing them succeeds with an
    // empty list. A key that does not exist makes both listings return false.
    ASSERT_TRUE(m_Hive.ValueNames("A\\B", names));
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(m_Hive.ValueNames("None", names));
    EXPECT_FALSE(m_Hive.SubkeyNames("None", names));

    // DeleteTree takes a path in any case and removes the key with everything below it, while the
    // sibling A\D stays. A second delete of the same key fails, and the root cannot be deleted.
    EXPECT_TRUE(m_Hive.DeleteTree("a\\b"));
    EXPECT_FALSE(m_Hive.KeyExists("A\\B\\C"));
    EXPECT_FALSE(m_Hive.KeyExists("A\\B"));
    EXPECT_TRUE(m_Hive.KeyExists("A\\D"));
    EXPECT_FALSE(m_Hive.DeleteTree("A\\B"));
    EXPECT_FALSE(m_Hive.DeleteTree(""));
    EXPECT_EQ(Read("A\\D", "V"), "1");
    EXPECT_TRUE(m_Hive.DeleteValue("A\\D", "v"));
    // Deleting a value that is already gone returns false.
    EXPECT_FALSE(m_Hive.DeleteValue("A\\D", "v"));
    EXPECT_EQ(Read("A\\D", "v"), "(none)");
}

TEST_F(HiveTest, AMissingFileIsAnEmptyHiveAndAnUnwritableOneAnError)
{
    // No write has happened yet, so no file exists, and reads find nothing rather than failing.
    EXPECT_FALSE(m_Hive.KeyExists("A"));
    EXPECT_EQ(Read("A", "v"), "(none)");
    // No directory can be made under /proc. A write therefore throws EPlatformError, while a read
    // only reports the key as absent.
    TRegistryHive blocked("/proc/qv-no-such/registry.ini");
    EXPECT_THROW(blocked.WriteValue("A", "v", "1"), EPlatformError);
    EXPECT_FALSE(blocked.KeyExists("A"));
}

TEST_F(HiveTest, TwoProcessesWritingAtOnceLoseNothing)
{
    // Three child processes, each with its own TRegistryHive on the same file, write 60 values to
    // separate keys. If any child's write worked from a stale copy of the file, another child's
    // values would vanish and a count below 60 would show.
    constexpr int kWriters = 3;
    constexpr int kValues = 60;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            TRegistryHive hive(m_Dir / "sub/registry.ini");
            for (int i = 0; i < kValues; ++i)
                hive.WriteValue("Shared\\W" + std::to_string(w), "v" + std::to_string(i), std::to_string(i));
            // _exit ends the child without running the parent's gtest teardown or destructors.
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int w = 0; w < kWriters; ++w) {
        TNames names;
        ASSERT_TRUE(m_Hive.ValueNames("Shared\\W" + std::to_string(w), names));
        EXPECT_EQ(names.size(), static_cast<size_t>(kValues)) << w;
    }
    // No temporary file is left beside the hive.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(m_Dir / "sub"))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    // Only the hive and its lock file remain; the lock file stays after the writers have ended.
    EXPECT_EQ(left, (TNames{"registry.ini", "registry.ini.lock"}));
}

} // namespace
