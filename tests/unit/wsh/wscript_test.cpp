// wscript_test.cpp - WScript through the engine component: arguments with Named and Unnamed, the streams wired
// to the component's events, Echo, Quit, Sleep, CreateObject and event connections.
#include "automation/registry.h"
#include "automation/servers/recording_server.h"
#include "core/errors.h"
#include "component/component.h"
#include "engine/engine.h"
#include "wsh/wscript_object.h"

#include "fakes/dialogs_scripted.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

class WScriptTest : public ::testing::Test
{
protected:
    WScriptTest()
    {
        qvs.Services().Dialogs = &dialogs;
        qvs.Services().ApplicationTitle = "title";
        qvs.Services().Automation = &registry;
        registry.Register("Test.Recorder", [this](TJRef<IAutoDispatch>& object) {
            object = server.Get();
            return HR::kOk;
        });
        qvs.SetOnStdout([this](TQuarvel&, const std::string& text) { writes.push_back("out:" + text); });
        qvs.SetOnStderr([this](TQuarvel&, const std::string& text) { writes.push_back("err:" + text); });
        qvs.SetOnStdin([this](TQuarvel&, std::string& text, bool& success, int count, bool line) {
            asks.push_back(std::to_string(count) + (line ? " line" : ""));
            if (input.empty())
                return;
            text = input.front();
            input.pop_front();
            success = true;
        });
    }
    int Run(const std::string& script, const std::vector<THostArg>& args = {})
    {
        writes.clear();
        // show prints its arguments on one line, separated by spaces; it stands on the script's first line.
        const std::string show =
            "function show() { var s = ''; for (var i = 0; i < arguments.length; i++) s = s + (i ? ' ' : '') +"
            " arguments[i]; println(s); } ";
        if (!qvs.Compile(show + script))
            return -1;
        return qvs.Run(args);
    }
    std::string Out() const
    {
        std::string text;
        for (const std::string& w : writes)
            if (w.rfind("out:", 0) == 0)
                text += w.substr(4);
        return text;
    }
    TJWScriptObject& WScript() { return static_cast<TJWScriptObject&>(*qvs.Engine().WScriptObject()); }

    TScriptedDialogs dialogs;
    TAutomationRegistry registry;
    TJRef<TRecordingServer> server{new TRecordingServer};
    TQVS qvs;
    std::vector<std::string> writes;
    std::vector<std::string> asks;
    std::deque<std::string> input;
};

TEST_F(WScriptTest, ArgumentsAreSortedIntoNamedAndUnnamed)
{
    const char* script = "a = WScript.Arguments;"
                         "show(a.length, a.Count, a.Named.Count, a.Named.Length, a.Unnamed.Count);"
                         "show(a.Named('out'), a.Named.Item('out'), a.Named.Exists('out'), a.Named.Exists('x'),"
                         "        a.Named.Exists());"
                         "show(a.Unnamed(0), a.Unnamed.Item(1), a.Item(0), a[2]);"
                         "for (n in a.Named) print(n, ';'); println('');";
    EXPECT_EQ(Run(script, {std::string("/out:log.txt"), std::string("a"), std::string("b")}), 0);
    EXPECT_EQ(Out(), "3 3 1 1 2\r\nlog.txt log.txt true false false\r\na b /out:log.txt b\r\nout;Count;Length;\r\n");
    // A later run with other arguments keeps nothing of these.
    EXPECT_EQ(Run("a = WScript.Arguments; show(a.length, a.Named.Count, a.Unnamed(0), a.Named.Exists('out'));",
                  {std::string("x")}),
              0);
    EXPECT_EQ(Out(), "1 0 x false\r\n");
}

TEST_F(WScriptTest, NamedArgumentForms)
{
    struct Case {
        const char* arg;
        const char* seen;
    };
    const Case cases[] = {
        {"/k:v", "named k=v"},
        {"x/k:v:w", "named k=v:w"},   // the first slash that starts a name, the rest after the colon
        {"//k:", "named /k="},
        {"/:v", "unnamed"},           // no name
        {"/:/k:v", "named k=v"},      // the first slash has no name, the second has
        {"k:v", "unnamed"},
        {"/k", "unnamed"},
    };
    for (const Case& c : cases) {
        Run("a = WScript.Arguments; n = a.Named;"
            "if (a.Unnamed.Count) println('unnamed'); else for (k in n) { if (k != 'Count' && k != 'Length')"
            " println('named ' + k + '=' + n(k)); }",
            {std::string(c.arg)});
        EXPECT_EQ(Out(), std::string(c.seen) + "\r\n") << c.arg;
    }
    // Values that are not string-like stay unnamed.
    Run("println(WScript.Arguments.Unnamed.Count);", {int32_t(5)});
    EXPECT_EQ(Out(), "1\r\n");
}

TEST_F(WScriptTest, WithoutRunArgumentsTheCommandLineAfterItsFirstArgumentCounts)
{
    WScript().SetCommandLine({"/usr/bin/lofter", "1", "http://page/", "/tmp/saved page.html"});
    Run("a = WScript.Arguments; show(a.length, a(0), a(1));");
    EXPECT_EQ(Out(), "2 http://page/ /tmp/saved page.html\r\n");
}

TEST_F(WScriptTest, ProgramAndScriptNames)
{
    Run("show(WScript.Version, WScript.Name == WScript.FullName.substr(WScript.Path.length),"
        "  WScript.Path.charAt(WScript.Path.length - 1), WScript.FullName.charAt(0));"
        "show('[' + WScript.ScriptFullName + '][' + WScript.ScriptName + ']', WScript.Interactive);"
        "WScript.Interactive = true; println(WScript.Interactive);");
    EXPECT_EQ(Out(), "0.3.5 true / /\r\n[][] false\r\ntrue\r\n");
}

TEST_F(WScriptTest, WriteStreamsCallTheHostOncePerWrite)
{
    Run("o = WScript.StdOut; o.Write('a'); o.Write(''); o.Write(); o.WriteLine(1); o.WriteLine();"
        "o.WriteBlankLines(2); o.WriteBlankLines(0); o.WriteBlankLines(-1); o.Close();"
        "WScript.StdErr.WriteLine('e'); show(o.Column, o.Line);");
    EXPECT_EQ(writes, (std::vector<std::string>{"out:a", "out:1\r\n", "out:\r\n", "out:\r\n", "out:\r\n", "out:0",
                                                "out:-1", "err:e\r\n", "out:0 1\r\n"}));
}

TEST_F(WScriptTest, ReadStreamAsksTheHost)
{
    input = {"hello world", "all of it", "a line", "x"};
    Run("i = WScript.StdIn; println(i.Read(5)); println(i.ReadAll()); println(i.ReadLine()); println(i.Read());"
        "println(i.AtEndOfLine); println(typeof i.Skip(3)); println(typeof i.SkipLine());"
        "try { i.ReadLine(); } catch (e) { println('no more'); }");
    EXPECT_EQ(Out(), "hello\r\nall of it\r\na line\r\nx\r\ntrue\r\nundefined\r\nundefined\r\nno more\r\n");
    EXPECT_EQ(asks, (std::vector<std::string>{"5", "-1", "-1 line", "-1", "-1 line"}));
    Run("WScript.StdIn.ReadLine();");
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back(), "err:Exception: EFileError(1) => read error: STDIN\r\n");
}

TEST_F(WScriptTest, EchoShowsOneMessage)
{
    dialogs.PushKeep();
    EXPECT_EQ(Run("println(typeof WScript.Echo(1, 'a', ' '));"), 0);
    EXPECT_EQ(Out(), "undefined\r\n");
    ASSERT_EQ(dialogs.Queries().size(), 1u);
    EXPECT_EQ(dialogs.Queries()[0].kind, TScriptedDialogs::qkMessage);
    EXPECT_EQ(dialogs.Queries()[0].caption, "title");
    EXPECT_EQ(dialogs.Queries()[0].prompt, "1 a");
    EXPECT_EQ(dialogs.Queries()[0].style, 0);
}

TEST_F(WScriptTest, QuitAndSleep)
{
    EXPECT_EQ(Run("WScript.Quit(5); println('not here');"), 5);
    EXPECT_EQ(Out(), "");
    EXPECT_EQ(Run("WScript.Quit();"), 0);
    std::vector<int32_t> slept;
    qvs.Services().Sleep = [&](int32_t ms) { slept.push_back(ms); };
    EXPECT_EQ(Run("WScript.Sleep(20); WScript.Sleep(); println('awake');"), 0);
    EXPECT_EQ(Out(), "awake\r\n");
    EXPECT_EQ(slept, (std::vector<int32_t>{20}));
    // A negative time is the platform's range error: it ends the run and reaches the host.
    EXPECT_THROW(Run("WScript.Sleep(-1); println('not here');"), ERangeError);
    EXPECT_EQ(Out(), "");
}

TEST_F(WScriptTest, CreateObjectAndEventConnections)
{
    server->AddMethod("Poke");
    server->AddEvent("Done");
    server->SetOnCall([this](const TRecordingServer::TCall& call) {
        if (call.Name == "Poke" && call.Flags != kDispatchPropertyGet)
            server->RaiseEvent("Done", {TVariant::Int32(1)});
    });
    EXPECT_EQ(Run("function w_Done(n) { println('done ' + n); }"
                  "o = WScript.CreateObject('Test.Recorder'); o.Poke();"
                  "println(WScript.ConnectObject(o, 'w_')); o.Poke();"
                  "WScript.DisconnectObject(o); o.Poke(); println('end');"
                  "WScript.ConnectObject(5, 'w_'); WScript.DisconnectObject('x'); println(WScript.GetObject());"),
              0);
    EXPECT_EQ(Out(), "undefined\r\ndone 1\r\nend\r\nundefined\r\n");
    EXPECT_EQ(server->AdviseCount(), 0);
    Run("o = WScript.CreateObject('No.Such');");
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back(), "err:Exception: EActiveXError(1) => create error No.Such\r\n");
}

} // namespace
