// command_line_test.cpp - which arguments become the mode, page, target and folder values.
#include "launcher/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row per argument list: args[0] stands where the program path goes, and mode, page and target
// hold the expected values.
struct TCase {
    const char* name;
    std::vector<std::string> args;
    const char* mode;
    const char* page;
    const char* target;
};

// After the program path, the first argument is the mode and the second the page. The target is
// the third argument alone, or the third and fourth joined by one space, and it stays empty with
// one, two or more than four arguments. The mode is kept as text, so "01" stays "01", and the four
// arguments "1", "", "", "" give a target of " ".
const TCase kCases[] = {
    {"no arguments", {"/opt/q/lofter"}, "", "", ""},
    {"mode only", {"/opt/q/lofter", "1"}, "1", "", ""},
    {"two arguments leave the target empty", {"/opt/q/lofter", "1", "http://p/"}, "1", "http://p/", ""},
    {"three arguments", {"/opt/q/lofter", "2", "http://p/", "/tmp/a b.html"}, "2", "http://p/", "/tmp/a b.html"},
    {"four arguments join with one space", {"/opt/q/lofter", "2", "http://p/", "/tmp/saved", "page.html"}, "2",
     "http://p/", "/tmp/saved page.html"},
    {"five arguments leave the target empty", {"/opt/q/lofter", "2", "http://p/", "a", "b", "c"}, "2", "http://p/",
     ""},
    {"mode kept as typed", {"/opt/q/lofter", "01", "p", "t"}, "01", "p", "t"},
    {"empty arguments still count", {"/opt/q/lofter", "1", "", "", ""}, "1", "", " "},
    {"nothing at all", {}, "", "", ""},
};

TEST(CommandLine, ArgumentCounts)
{
    for (const TCase& c : kCases) {
        // The second argument is the program's folder, which feeds exe_folder and vbs_path.
        TLaunchValues v = ReadCommandLine(c.args, "/opt/q/");
        EXPECT_EQ(v.mode, c.mode) << c.name;
        EXPECT_EQ(v.page, c.page) << c.name;
        EXPECT_EQ(v.target, c.target) << c.name;
    }
}

TEST(CommandLine, ExeFolderKeepsOneTrailingSlash)
{
    TLaunchValues with = ReadCommandLine({"lofter", "1000"}, "/opt/q/");
    EXPECT_EQ(with.exe_folder, "/opt/q/");
    EXPECT_EQ(with.vbs_path, "/opt/q/lofter.vbs");

    // A folder without a trailing slash gets one, so both forms give the same folder and script
    // path.
    TLaunchValues without = ReadCommandLine({"lofter", "1000"}, "/opt/q");
    EXPECT_EQ(without.exe_folder, "/opt/q/");
    EXPECT_EQ(without.vbs_path, "/opt/q/lofter.vbs");
}

TEST(CommandLine, Utf8ArgumentsBecomeCp932)
{
    // "日本" in UTF-8 and in CP932; the folder "/データ/" likewise (the script sees CP932, the opener the real name).
    const std::string nihon_utf8 = "\xE6\x97\xA5\xE6\x9C\xAC";
    const std::string nihon_cp932 = "\x93\xFA\x96\x7B";
    const std::string folder_utf8 = "/\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF/";
    const std::string folder_cp932 = "/\x83\x66\x81\x5B\x83\x5E/";

    TLaunchValues v = ReadCommandLine({"lofter", "2", "http://p/" + nihon_utf8, nihon_utf8, nihon_utf8}, folder_utf8);
    EXPECT_EQ(v.page, "http://p/" + nihon_cp932);
    EXPECT_EQ(v.target, nihon_cp932 + " " + nihon_cp932);
    EXPECT_EQ(v.exe_folder, folder_cp932);
    EXPECT_EQ(v.vbs_path, folder_utf8 + "lofter.vbs");
}

TEST(CommandLine, NonUtf8BytesPassUnchanged)
{
    const std::string raw = "\x83\x5C\x95\x5C";  // already CP932, not UTF-8
    EXPECT_EQ(ArgumentToEngine(raw), raw);
    // Each half of a joined target is judged on its own.
    TLaunchValues v = ReadCommandLine({"lofter", "1", "p", raw, "\xC3\xA9"}, "/");
    // raw is not UTF-8 and passes as it is, while the valid UTF-8 half comes out as "?", so the
    // target is raw, a space and "?".
    EXPECT_EQ(v.target, raw + " ?");
}

}  // namespace
