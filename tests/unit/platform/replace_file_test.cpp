// replace_file_test.cpp - a file's content replaced whole or not at all: modes, links, read-only files, devices,
// given-up replacements and a full disk.
#include "platform/replace_file.h"
#include "platform/whole_file.h"
#include "support/small_tmpfs.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Each test gets its own new folder, so Names() sees only what that test and the code under test
// left in it.
class ReplaceFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the trailing XXXXXX of the buffer in place, so after a successful
        // call `pattern` holds the name of the folder it created; a failed ASSERT here ends the
        // test before its body runs.
        std::string pattern = (fs::temp_directory_path() / "qv_replace_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Dir = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        // Owner permissions are added back to the folder before removal so remove_all can delete
        // its entries; both calls take an error_code, so teardown cannot throw or fail the test.
        fs::permissions(m_Dir, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_Dir, ignored);
    }

    std::string Path(const std::string& name) const { return (m_Dir / name).string(); }
    // The temporary ofstream is destroyed at the end of the statement, so the text is flushed and
    // the file closed before the next line reads or changes it.
    static void Put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    static std::string Get(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // stat's result is not checked: on failure `info` stays zeroed and the mode reads 0. The 07777
    // mask keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
    static unsigned Mode(const std::string& path)
    {
        struct stat info {};
        stat(path.c_str(), &info);
        return info.st_mode & 07777;
    }
    // Every name in the folder: a replacement must leave no temporary file behind.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_Dir))
            names.push_back(entry.path().filename().string());
        // Sorting makes the comparison with a sorted literal list independent of the order the
        // directory lists its entries in.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path m_Dir;
};

TEST_F(ReplaceFileTest, NewAndExistingFilesGetTheRightModes)
{
    // A fixed mask of 022 makes the modes of newly created files predictable whatever the
    // environment's umask is; the old mask is put back below.
    mode_t mask = umask(022);
    int error = 0;
    EXPECT_TRUE(ReplaceFileContent(Path("new"), "fresh", error));
    EXPECT_EQ(Mode(Path("new")), 0644u);
    // The fourth argument asks for a private file: a new one is expected to get 0600 instead of
    // 0644.
    EXPECT_TRUE(ReplaceFileContent(Path("private"), "secret", error, true));
    EXPECT_EQ(Mode(Path("private")), 0600u);

    Put(Path("kept"), "old");
    chmod(Path("kept").c_str(), 0640);
    // The existing file is 0640 and is replaced with the private flag set; the expectation is that
    // it keeps 0640, so the flag only affects files that did not exist.
    EXPECT_TRUE(ReplaceFileContent(Path("kept"), "new", error, true));
    EXPECT_EQ(Get(Path("kept")), "new");
    EXPECT_EQ(Mode(Path("kept")), 0640u) << "an existing file keeps its mode, private or not";
    umask(mask);
    // Only the three named files may be present; a leftover temporary from any of the three
    // replacements would show up here.
    EXPECT_EQ(Names(), (std::vector<std::string>{"kept", "new", "private"}));
}

TEST_F(ReplaceFileTest, RefusedTargetsStayAsTheyWere)
{
    // A 0444 file must be refused with EACCES, and neither its content nor its mode may change.
    Put(Path("readonly"), "keep me");
    chmod(Path("readonly").c_str(), 0444);
    fs::create_directory(Path("folder"));
    struct Case {
        std::string path;
        int error;
    } cases[] = {
        {Path("readonly"), EACCES},
        {Path("folder"), EISDIR},
        {"", EINVAL},
        {Path("nul") + std::string(1, '\0') + "tail", EINVAL},
        {Path("missing/file"), ENOENT},
    };
    // Each refused target must give false and the expected error code; an embedded NUL must not be
    // cut short to "nul", because a file of that name would fail the Names() check below.
    for (const Case& c : cases) {
        int error = 0;
        EXPECT_FALSE(ReplaceFileContent(c.path, "new", error)) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
    EXPECT_EQ(Get(Path("readonly")), "keep me");
    EXPECT_EQ(Mode(Path("readonly")), 0444u);
    EXPECT_EQ(Names(), (std::vector<std::string>{"folder", "readonly"}));
}

TEST_F(ReplaceFileTest, ALinkStaysALinkAndItsTargetIsReplaced)
{
    Put(Path("target"), "old");
    fs::create_symlink("target", Path("link"));
    std::string text(100000, 'x');
    // 100000 bytes are written through the symlink: the link itself must survive, the target must
    // receive the whole text, and no temporary file may stay beside either.
    ASSERT_TRUE(WriteWholeFile(Path("link"), text));
    EXPECT_TRUE(fs::is_symlink(Path("link")));
    EXPECT_EQ(Get(Path("target")), text);
    EXPECT_EQ(Names(), (std::vector<std::string>{"link", "target"}));
}

TEST_F(ReplaceFileTest, AnUnfinishedReplacementLeavesTheOldFileWhole)
{
    Put(Path("file"), "old content");
    {
        // TReplacingFile collects written content and puts it in place only on Commit; leaving the
        // scope without Commit must discard it and leave no temporary name behind.
        TReplacingFile file;
        ASSERT_TRUE(file.Open(Path("file")));
        ASSERT_TRUE(file.Write("half of the new"));
        // The old content is still readable while the replacement is open and has been written to.
        EXPECT_EQ(Get(Path("file")), "old content") << "nothing reaches the file before the commit";
    } // never committed: a cut transfer, an error in between
    EXPECT_EQ(Get(Path("file")), "old content");
    EXPECT_EQ(Names(), std::vector<std::string>{"file"});

    TReplacingFile file;
    ASSERT_TRUE(file.Open(Path("file")));
    // After Abandon, both Write and Commit fail and the file keeps its old content.
    file.Abandon();
    EXPECT_FALSE(file.Write("late")) << "nothing after giving up";
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(Get(Path("file")), "old content");
}

TEST_F(ReplaceFileTest, DevicesAreWrittenInPlace)
{
    int error = 0;
    // A character device is written directly rather than replaced: /dev/null accepts the text and
    // is still a character device afterwards.
    EXPECT_TRUE(ReplaceFileContent("/dev/null", "gone", error));
    // /dev/full rejects every write, so the call fails and reports ENOSPC.
    EXPECT_FALSE(ReplaceFileContent("/dev/full", "lost", error));
    EXPECT_EQ(error, ENOSPC);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// A disk that fills up in the middle of the new content (a small tmpfs of a child's own mount namespace).
TEST_F(ReplaceFileTest, AFullDiskLeavesTheOldFileWhole)
{
    // The lambda runs in a child process with a 64k tmpfs mounted over the folder and its result
    // becomes `status`; each step returns its own code so the message below can say which one
    // failed. The 20000-byte old file fits, and 100000 new bytes cannot.
    int status = qvtest::RunOnSmallTmpfs(m_Dir.string(), "64k", [&] {
        std::string path = Path("saved");
        std::string old(20000, 'o');
        if (!WriteWholeFile(path, old))
            return 2;
        int error = 0;
        if (ReplaceFileContent(path, std::string(100000, 'n'), error))
            return 3; // reported done on a full disk
        if (error != ENOSPC)
            return 4;
        if (Get(path) != old)
            return 5; // the old content was damaged
        if (Names() != std::vector<std::string>{"saved"})
            return 6; // the temporary file stayed
        return 0;
    });
    // When no small tmpfs can be mounted, the test fails here instead of reporting the lambda's
    // codes.
    ASSERT_NE(status, qvtest::kNoSmallTmpfs) << "no mount namespace for a small tmpfs (needs root or user namespaces)";
    EXPECT_EQ(status, 0) << "2 first write, 3 reported done, 4 wrong error, 5 old content damaged, "
                            "6 temporary file left";
}

} // namespace
