// saving_files_test.cpp - what the host classes leave on disk when saving fails: Strings.saveToFile on a full disk
// (a small tmpfs in a child's mount namespace) and Ini.update on a file its owner made read-only.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "fakes/test_engine.h"
#include "host/ini_object.h"
#include "host/strings_object.h"
#include "support/small_tmpfs.h"

namespace fs = std::filesystem;

namespace {

class SavingFilesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "qv_saving_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Dir = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_Dir, ignored);
    }

    std::string Path(const std::string& name) const { return (m_Dir / name).string(); }
    static std::string Get(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_Dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The kind and message of the script error an action raises, "kind => message"; "<none>" when it raises none.
    static std::string ScriptErrorOf(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const EJThrow& e) {
            return e.ErrorType + " => " + e.Message;
        }
        return "<none>";
    }

    TTestEngine engine{{"Strings", ClassOf<TJStringsObject>()}, {"Ini", ClassOf<TJIniObject>()}};
    fs::path m_Dir;
};

TEST_F(SavingFilesTest, SaveToFileOnAFullDiskLeavesTheOldFileWhole)
{
    int status = qvtest::RunOnSmallTmpfs(m_Dir.string(), "64k", [&] {
        std::string path = Path("list.txt");
        auto* small = engine.Make<TJStringsObject>();
        small->OwnLines().Add("old line");
        CallMethod(small, "saveToFile", {TJValue::String(path)});
        auto* big = engine.Make<TJStringsObject>();
        for (int i = 0; i < 2000; ++i)
            big->OwnLines().Add(std::string(100, 'n'));
        if (ScriptErrorOf([&] { CallMethod(big, "saveToFile", {TJValue::String(path)}); }) !=
            "EStringsError => saveToFile error")
            return 2;
        if (Get(path) != "old line\r\n")
            return 3;
        if (Names() != std::vector<std::string>{"list.txt"})
            return 4;
        if (big->Lines().Count() != 2000)
            return 5;
        return 0;
    });
    ASSERT_NE(status, qvtest::kNoSmallTmpfs) << "no mount namespace for a small tmpfs (needs root or user namespaces)";
    EXPECT_EQ(status, 0) << "2 no saveToFile error, 3 old file damaged, 4 temporary file left, 5 list changed";
}

// A file nobody may write keeps its content and its mode; update says so with its error.
TEST_F(SavingFilesTest, IniUpdateRespectsAReadOnlyFile)
{
    std::string path = Path("settings.ini");
    std::ofstream(path, std::ios::binary) << "[s]\r\nk=old\r\n";
    chmod(path.c_str(), 0444);
    TJValueList args;
    args.AddString(path);
    auto* ini = engine.Make<TJIniObject>(&args);
    CallMethod(ini, "write", {TJValue::String("s"), TJValue::String("k"), TJValue::String("new")});
    EXPECT_EQ(ScriptErrorOf([&] { CallMethod(ini, "update"); }), "EIniError => update error: " + path);
    EXPECT_EQ(Get(path), "[s]\r\nk=old\r\n");
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0444u);
    EXPECT_EQ(Names(), std::vector<std::string>{"settings.ini"});

    chmod(path.c_str(), 0644); // writable again: the same object saves
    CallMethod(ini, "update");
    EXPECT_NE(Get(path).find("k=new"), std::string::npos);
}

} // namespace
