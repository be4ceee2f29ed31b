// regini_test.cpp - RegIni through qvs on a hive file of the test's own ($QV_REGISTRY_FILE): sections as subkeys,
// values written at once (no update), the messages with the key path.
#include <gtest/gtest.h>

#include <string>

#include "desktop_support.h"

namespace {

// QV_REGISTRY_FILE points each qvs run at reg.ini in the test's scratch directory, so every test
// starts with an empty hive of its own.
class RegIniTest : public ::testing::Test
{
protected:
    TQvsRun Run(const std::string& script) { return RunQvs(script, {"QV_REGISTRY_FILE=" + m_Dir / "reg.ini"}); }
    TScratchDir m_Dir;
};

TEST_F(RegIniTest, WorksOnTheHiveDirectly)
{
    TQvsRun run = Run(R"(var r = new RegIni("Software\\Quarvel\\Test");
println(r.key + " " + r.rootKey);
println(r.read("Main", "Name", "dflt"));
println(r.write("Main", "Name", "first") == r);
r.write("Main", "Other", "x=1");
r.write("Second", "K", "v");
println(new RegIni("software\\QUARVEL\\test").read("MAIN", "name", "d"));
println([r.sectionExists("main"), r.sectionExists("none"), r.sectionExists()].join(" "));
println(r.readSections().commaText);
println(r.readSection("Main").commaText);
println(r.readSection("none").count);
println(r.deleteKey("Main", "Name") == r);
println(r.read("Main", "Name", "gone"));
println(r.eraseSection("Second") == r);
println(r.eraseSection("never there") == r);
println(r.readSections().commaText);
println(new RegIni("Software\\Quarvel").readSections().commaText);
println(new RegIni("Software\\Quarvel").sectionExists("Test"));
)");
    // Each expected line answers one println. A read before any write gives the default, and
    // write, deleteKey and eraseSection return the object itself. A RegIni on a differently cased
    // path sees the same values, and sectionExists() with no argument is false. Erasing a section
    // that never existed still returns the object. The parent key lists Test as a section, since
    // sections are subkeys.
    EXPECT_EQ(run.Out, "Software\\Quarvel\\Test HKEY_CURRENT_USER\n"
                       "dflt\n"
                       "true\n"
                       "first\n"
                       "true false false\n"
                       "Main,Second\n"
                       "Name,Other\n"
                       "0\n"
                       "true\n"
                       "gone\n"
                       "true\n"
                       "true\n"
                       "Main\n"
                       "Test\n"
                       "true\n")
        << run.Err;
    std::string file = ReadFileBytes(m_Dir / "reg.ini");
    // Each section is stored as a hive key below the RegIni key, and the '=' inside the value is
    // escaped as %3D.
    EXPECT_NE(file.find("[Software\\Quarvel\\Test\\Main]\r\nOther=x%3D1\r\n"), std::string::npos) << file;
}

TEST_F(RegIniTest, MessagesNameTheKeyPath)
{
    // Each call leaves out an argument the method needs or passes an empty section, and the
    // message must contain the key path.
    struct TCase {
        const char* call;
        const char* error;
    } cases[] = {
        {"new RegIni();", "EIniError(1) => ini create error"},
        {"new RegIni(\"A\\\\B\").read('s', 'k');", "EIniError(1) => read error: A\\B"},
        {"new RegIni(\"A\\\\B\").write('s', 'k');", "EIniError(1) => write error: A\\B"},
        {"new RegIni(\"A\\\\B\").deleteKey('s');", "EIniError(1) => deleteKey error: A\\B"},
        {"new RegIni(\"A\\\\B\").eraseSection();", "EIniError(1) => eraseSection error: A\\B"},
        {"new RegIni(\"A\\\\B\").eraseSection('');", "EIniError(1) => eraseSection error: A\\B"},
        {"new RegIni(\"A\\\\B\").readSection();", "EIniError(1) => readSection error: A\\B"},
    };
    // The error is searched for in stderr, so other text around it does not matter.
    for (const TCase& c : cases) {
        TQvsRun run = Run(c.call);
        EXPECT_NE(run.Err.find(c.error), std::string::npos) << c.call << "\n" << run.Err;
    }
}

TEST_F(RegIniTest, IniMessagesNameTheFile)
{
    // The same messages on a plain Ini name the file instead of a key. '/' is a directory, so no
    // Ini is created on it. A key name containing '=' makes write fail on an Ini file, whereas
    // RegIni stores '=' in a value by escaping it.
    struct TCase {
        const char* call;
        const char* error;
    } cases[] = {
        {"new Ini();", "EIniError(1) => ini create error"},
        {"new Ini('/');", "EIniError(1) => ini create error"},
        {"new Ini('/tmp/x.ini').read('s', 'k');", "EIniError(1) => read error: /tmp/x.ini"},
        {"new Ini('/tmp/x.ini').write('s', 'k');", "EIniError(1) => write error: /tmp/x.ini"},
        {"new Ini('/tmp/x.ini').deleteKey('s');", "EIniError(1) => deleteKey error: /tmp/x.ini"},
        {"new Ini('/tmp/x.ini').eraseSection();", "EIniError(1) => eraseSection error: /tmp/x.ini"},
        {"new Ini('/tmp/x.ini').readSection();", "EIniError(1) => readSection error: /tmp/x.ini"},
        {"new Ini('/tmp/x.ini').write('s', 'k=', 'v');", "EIniError(1) => write error: /tmp/x.ini"},
    };
    for (const TCase& c : cases) {
        TQvsRun run = Run(c.call);
        EXPECT_NE(run.Err.find(c.error), std::string::npos) << c.call << "\n" << run.Err;
    }
}

TEST_F(RegIniTest, AnUnwritableHiveFailsTheConstructor)
{
    // The hive's directory cannot be made under /proc, so the constructor itself fails instead of
    // a later write.
    TQvsRun run = RunQvs("new RegIni('A');", {"QV_REGISTRY_FILE=/proc/qv-no-such/reg.ini"});
    EXPECT_NE(run.Err.find("EIniError(1) => ini create error"), std::string::npos) << run.Err;
}

} // namespace
