// launch_page_test.cpp - the page modes run for real: the engine component parses a saved page, resolves its links
// against the page's address, and either hands the list to a download manager or writes lofter.vbs.
//
// The download managers are reached through ActiveXObject. These tests give the script a stand-in of that name that
// prints each call it receives, so the list a mode builds can be compared as it would be handed over.
#include "component/component.h"
#include "launcher/launcher.h"

#include "fakes/dialogs_scripted.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Prints every call made to a download manager as "progid.Method(arguments after the list)" and then the list.
constexpr char kDownloadManagerStandIn[] =
    "function ActiveXObject(progid){"
    "  this.progid = progid;"
    "  this.AddUrlAndReferer = function(list, referer, flag){"
    "    print(this.progid + '.AddUrlAndReferer(' + referer + ',' + flag + ')|' + list); };"
    "  this.ImportLinks = function(list, flag){ print(this.progid + '.ImportLinks(' + flag + ')|' + list); };"
    "  this.AddUrl = function(list, flag){ print(this.progid + '.AddUrl(' + flag + ')|' + list); };"
    "}\n";

// The real engine component, with what it prints and the errors it reports recorded.
class TRecordingEngine : public TLaunchEngine
{
public:
    std::string prelude;
    std::string out;
    std::vector<std::string> errors;
    bool run = false;

    TRecordingEngine()
    {
        m_QVS.SetOnStdout([this](TQuarvel&, const std::string& text) { out += text; });
        m_QVS.SetOnError([this](TQuarvel&, int line, const std::string& message) {
            errors.push_back(std::to_string(line) + ": " + message);
        });
    }
    bool Compile(const std::string& source) override { return m_QVS.Compile(prelude + source); }
    int Run() override
    {
        run = true;
        return m_QVS.Run();
    }

private:
    TQVS m_QVS;
};

// A saved page with absolute and relative links, a src attribute, a link holding double quotes, and a tag without
// links. It is saved under a name with a space, so the shell hands its path over as two arguments.
constexpr char kLinkedPage[] =
    "<html><head><title>t</title><link rel=\"stylesheet\" href=\"style.css\"></head>\r\n"
    "<body><a href=\"http://other.example/a.zip\">A</a>\r\n"
    "<img src=\"img/p.png\" alt=\"p\">\r\n"
    "<a href='files/say\"hi\".zip'>B</a>\r\n"
    "<a name=\"top\">no link</a>\r\n"
    "<a href=\"../up.zip\">C</a>\r\n"
    "</body></html>\r\n";
constexpr char kPlainPage[] = "<html><body><p>nothing to fetch</p></body></html>";

constexpr char kPageAddress[] = "http://site.example/dir/page.html";

class LaunchPageTest : public ::testing::Test
{
protected:
    TRecordingEngine engine;
    TScriptedDialogs dialogs;
    std::vector<std::string> opened;
    TLaunchServices services{engine, dialogs, [this](const std::string& path) {
                                 opened.push_back(path);
                                 std::ifstream in(path, std::ios::binary);
                                 vbs_when_opened.assign(std::istreambuf_iterator<char>(in), {});
                             }};
    std::string vbs_when_opened;
    fs::path folder;

    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "lofter-page-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    // Saves the page as "saved page.html" in the temporary folder (or, for no html, makes sure there is none) and
    // launches the mode on it, with the folder as the program's own.
    TLaunchReport LaunchOn(const std::string& mode, const char* html, const std::string& page = kPageAddress)
    {
        if (html != nullptr)
            std::ofstream(folder / "saved page.html", std::ios::binary) << html;
        else
            fs::remove(folder / "saved page.html");
        const std::string exe_folder = folder.string() + "/";
        std::vector<std::string> args{exe_folder + "lofter", mode, page, exe_folder + "saved", "page.html"};
        return Launch(ReadCommandLine(args, exe_folder), services);
    }

    std::string VbsPath() const { return (folder / "lofter.vbs").string(); }
};

TEST_F(LaunchPageTest, PageModesHandTheResolvedLinksOver)
{
    const std::string kStyle = "http://site.example/dir/style.css\r\n";
    const std::string kAbsolute = "http://other.example/a.zip\r\n";
    const std::string kImage = "http://site.example/dir/img/p.png\r\n";
    const std::string kQuoted = "http://site.example/dir/files/say\"hi\".zip\r\n";
    const std::string kUp = "http://site.example/up.zip\r\n";
    const std::string kHrefs = kStyle + kAbsolute + kQuoted + kUp;
    // Quotes and a backslash in the page's address reach the download manager unchanged.
    const std::string kOddPage = "http://site.example/it's/\"q\"\\x.html";
    struct Case {
        const char* mode;
        const char* html;
        std::string call;
        std::string page = kPageAddress;
    };
    const Case kCases[] = {
        {"2", kLinkedPage, "Irvine.Api.AddUrlAndReferer(" + std::string(kPageAddress) + ",1)|" + kHrefs},
        {"5", kLinkedPage,
         "Irvine.Api.AddUrlAndReferer(" + std::string(kPageAddress) + ",1)|" + kStyle + kAbsolute + kImage + kQuoted +
             kUp},
        {"6", kLinkedPage, "Irvine.Api.ImportLinks(0)|" + kHrefs},
        {"1002", kLinkedPage, "Iria.IriaApi.AddUrl(1)|" + std::string(kPageAddress) + "\r\n" + kHrefs},
        {"2", kPlainPage, "Irvine.Api.AddUrlAndReferer(" + std::string(kPageAddress) + ",1)|"},
        {"6", kPlainPage, "Irvine.Api.ImportLinks(0)|"},
        {"1002", kPlainPage, "Iria.IriaApi.AddUrl(1)|" + std::string(kPageAddress) + "\r\n"},
        {"5", kPlainPage, "Irvine.Api.AddUrlAndReferer(" + kOddPage + ",1)|", kOddPage},
        {"1002", kPlainPage, "Iria.IriaApi.AddUrl(1)|" + kOddPage + "\r\n", kOddPage},
    };
    for (const Case& c : kCases) {
        engine.out.clear();
        engine.errors.clear();
        engine.prelude = kDownloadManagerStandIn;
        TLaunchReport report = LaunchOn(c.mode, c.html, c.page);
        EXPECT_TRUE(report.compiled) << c.mode;
        EXPECT_TRUE(report.ran) << c.mode;
        EXPECT_FALSE(report.opened_vbs) << c.mode;
        EXPECT_EQ(engine.errors, std::vector<std::string>{}) << c.mode;
        EXPECT_EQ(engine.out, c.call) << c.mode;
    }
    EXPECT_TRUE(opened.empty());
}

// Without a download manager behind ActiveXObject (no automation server is registered), a page mode stops at its
// first statement with the creation error reported through the component's events; the launcher still returns
// normally and opens nothing.
TEST_F(LaunchPageTest, PageModesStopWhereTheDownloadManagerIsMissing)
{
    for (const char* mode : {"2", "5", "6", "1002"}) {
        engine.out.clear();
        engine.errors.clear();
        TLaunchReport report = LaunchOn(mode, kLinkedPage);
        EXPECT_TRUE(report.compiled) << mode;
        EXPECT_TRUE(report.ran) << mode;
        EXPECT_EQ(engine.out, "") << mode;
        ASSERT_EQ(engine.errors.size(), 1u) << mode;
        EXPECT_EQ(engine.errors[0].substr(0, 3), "1: ") << mode << " " << engine.errors[0];
        EXPECT_NE(engine.errors[0].find("EActiveXError(1) => create error "), std::string::npos)
            << mode << " " << engine.errors[0];
    }
    EXPECT_TRUE(opened.empty());
}

TEST_F(LaunchPageTest, VbsModesWriteTheFileThenOpenIt)
{
    const std::string kPageWithQuote = "http://site.example/dir/page.html?q=\"x\"";
    const std::string kHeaderJetCar =
        "On Error Resume Next\r\nset NTIECatcher = CreateObject(\"JetCar.Netscape\")\r\nif err = 0 then\r\n";
    const std::string kHeaderNtie =
        "On Error Resume Next\r\nset NTIECatcher = CreateObject(\"NTIEHelper.NTIEAddUrl\")\r\nif err = 0 then\r\n";
    struct Case {
        const char* mode;
        const char* html;
        std::string page;
        std::string vbs;
    };
    const Case kCases[] = {
        {"1000", kLinkedPage, kPageAddress,
         kHeaderJetCar +
             "ReDim hrefs(8)\r\n"
             "hrefs(0) =\"http://site.example/dir/page.html\"\r\n"
             "hrefs(1) =\"http://site.example/dir/style.css\"\r\n"
             "hrefs(2) =\"from opera\"\r\n"
             "hrefs(3) =\"http://other.example/a.zip\"\r\n"
             "hrefs(4) =\"from opera\"\r\n"
             "hrefs(5) =\"http://site.example/dir/files/say\"\"hi\"\".zip\"\r\n"
             "hrefs(6) =\"from opera\"\r\n"
             "hrefs(7) =\"http://site.example/up.zip\"\r\n"
             "hrefs(8) =\"from opera\"\r\n"
             "\t\tNTIECatcher.AddUrlList hrefs\r\n"
             "end if\r\n"},
        {"1000", kPlainPage, kPageWithQuote,
         kHeaderJetCar +
             "ReDim hrefs(0)\r\n"
             "hrefs(0) =\"http://site.example/dir/page.html?q=\"\"x\"\"\"\r\n"
             "\t\tNTIECatcher.AddUrlList hrefs\r\n"
             "end if\r\n"},
        {"1001", kLinkedPage, kPageWithQuote,
         kHeaderNtie +
             "ReDim hrefs(4)\r\n"
             "ReDim remarks(4)\r\n"
             "hrefs(0) =\"http://site.example/dir/style.css\"\r\n"
             "hrefs(1) =\"http://other.example/a.zip\"\r\n"
             "hrefs(2) =\"http://site.example/dir/files/say\"\"hi\"\".zip\"\r\n"
             "hrefs(3) =\"http://site.example/up.zip\"\r\n"
             "\t\tcall NTIECatcher.AddList(\"http://site.example/dir/page.html?q=\"\"x\"\"\", hrefs(0), remarks(0))\r\n"
             "end if\r\n"},
        {"1001", kPlainPage, kPageAddress,
         kHeaderNtie +
             "ReDim hrefs(0)\r\n"
             "ReDim remarks(0)\r\n"
             "\t\tcall NTIECatcher.AddList(\"http://site.example/dir/page.html\", hrefs(0), remarks(0))\r\n"
             "end if\r\n"},
        // A saved page that is not there parses as a page without links.
        {"1000", nullptr, kPageAddress,
         kHeaderJetCar +
             "ReDim hrefs(0)\r\n"
             "hrefs(0) =\"http://site.example/dir/page.html\"\r\n"
             "\t\tNTIECatcher.AddUrlList hrefs\r\n"
             "end if\r\n"},
    };
    for (const Case& c : kCases) {
        opened.clear();
        vbs_when_opened.clear();
        engine.errors.clear();
        fs::remove(VbsPath());
        TLaunchReport report = LaunchOn(c.mode, c.html, c.page);
        EXPECT_TRUE(report.ran) << c.mode;
        EXPECT_TRUE(report.opened_vbs) << c.mode;
        EXPECT_EQ(engine.errors, std::vector<std::string>{}) << c.mode;
        EXPECT_EQ(opened, std::vector<std::string>{VbsPath()}) << c.mode;
        EXPECT_EQ(vbs_when_opened, c.vbs) << c.mode << " on " << c.page;
    }
}

}  // namespace
