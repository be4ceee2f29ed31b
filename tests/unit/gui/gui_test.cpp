// gui_test.cpp - scripts that build windows: the wrappers, their properties and events, lifetime and errors, with
// the real window backend on Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QWidget>
#include <QtTest/QTest>

#include <cstdlib>
#include <functional>
#include <string>

#include "component/component.h"
#include "platform/widgets.h"

// Fontconfig keeps its caches until the process ends, and so does the offscreen platform its screens.
extern "C" const char* __lsan_default_suppressions()
{
    // Each "leak:" line names a shared library whose allocations LeakSanitizer does not report.
    return "leak:libfontconfig.so\nleak:libqoffscreen.so\nleak:libQt5Gui.so\n";
}

namespace {

TWidgetLoader& Loader()
{
    // Function-local statics run in declaration order on first call, so the platform variable is
    // set once, before the loader is constructed, and every test shares that one loader.
    static const bool offscreen = setenv("QT_QPA_PLATFORM", "offscreen", 1) == 0;
    static TWidgetLoader loader(QV_WIDGETS_LIBRARY_PATH);
    (void)offscreen;
    return loader;
}

// A component with windows, as qvs sets one up; its output and error reports are collected.
struct TRun {
    std::string Out;
    std::string Errors;
    int Result = 0;
};

// Each run gets a fresh component that shares the process-wide loader. A failed compile is
// recorded with the collected errors, but Run is still called.
TRun RunScript(const std::string& source, std::function<void()> while_running = nullptr)
{
    TRun run;
    TQVS qvs;
    qvs.Services().Windows = &Loader();
    // Whenever the script waits for messages, the optional callback runs first and the backend
    // then pumps events for up to max_wait_ms; this is how a test acts as the user while eventLoop
    // runs.
    qvs.Services().ProcessMessages = [&](int32_t max_wait_ms) {
        if (while_running)
            while_running();
        return Loader().Backend()->ProcessEvents(max_wait_ms);
    };
    qvs.SetOnStdout([&](TQuarvel&, const std::string& s) { run.Out += s; });
    qvs.SetOnStderr([&](TQuarvel&, const std::string& s) { run.Errors += s; });
    EXPECT_TRUE(qvs.Compile(source)) << run.Errors;
    run.Result = qvs.Run();
    return run;
}

std::string Lines(std::initializer_list<const char*> lines)
{
    std::string text;
    for (const char* line : lines)
        text += std::string(line) + "\r\n";
    return text;
}

class GuiTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Without a loaded backend no test here could pass, so the process stops before any of
        // them runs.
        if (!Loader().Backend())
            std::abort();
    }
};

TEST_F(GuiTest, PublishedPropertiesByTheirPlatformNamesInAnyCase)
{
    // Published names match in any case (Caption, caption, CAPTION), VCLclassName gives the
    // platform class, reading Font twice gives the same wrapper, and parent reads null when unset
    // and can be set and cleared; a non-ASCII caption round-trips unchanged.
    TRun run = RunScript(R"(
        var f = new VCLForm(true);
        var b = new VCLButton(f);
        b.Caption = "OK";
        println(b.caption + " " + b.CAPTION + " " + b.VCLclassName);
        b.left = 10; b.Top = 20;
        println(b.Left + "," + b.top);
        println(f.Font === f.Font);
        println(b.parent === f);
        var c = new VCLButton();
        println(c.parent);
        c.parent = f;
        println(c.parent === f);
        c.parent = null;
        println(c.parent);
        f.Caption = "転送中";
        println(f.Caption);
        println(b.getEvents().join(","));
    )");
    EXPECT_EQ(run.Out, Lines({"OK OK TButton", "10,20", "true", "true", "null", "true", "null", "転送中",
                              "onClick,onDblClick,onMouseDown,onMouseMove,onMouseUp,onResize,onEnter,onExit,"
                              "onKeyDown,onKeyPress,onKeyUp,onDragDropText,onDragDropFiles"}))
        << run.Errors;
}

TEST_F(GuiTest, EventsReachOnMembersAndClosingTheMainFormEndsTheLoop)
{
    // OnClick and onClick name one event, so the second assignment replaces the first and "never"
    // is not printed. The 10 ms timer disables itself before clicking so it fires once; the
    // handler sees the button as both sender and this. Closing f, the form made with true, ends
    // eventLoop after onClose reports caHide.
    TRun run = RunScript(R"(
        var f = new VCLForm(true);
        var other = new VCLForm();
        var b = new VCLButton(f);
        b.OnClick = function() { println("never"); };
        b.onClick = function(sender) { println("click " + (sender === b) + " " + (this === b)); other.close(); f.close(); };
        f.onClose = function(sender, action) { println("close " + action); };
        var t = new VCLTimer();
        t.Interval = 10;
        t.onTimer = function(sender) { t.Enabled = false; b.click(); };
        f.show();
        eventLoop();
    )");
    EXPECT_EQ(run.Out, Lines({"click true true", "close caHide"})) << run.Errors;
}

TEST_F(GuiTest, AKeyPressHandlerThatSetsTheKeyToZeroSuppressesTheCharacter)
{
    bool typed = false;
    // The handler gets the key as an object whose int can be written; 98 is the code of "b", so
    // typing "abc" leaves "ac". The 200 ms timer gives the typing time to happen before the text
    // is printed.
    TRun run = RunScript(R"(
        var f = new VCLForm(true);
        var e = new VCLEdit(f);
        e.Name = "typed_into";
        e.onKeyPress = function(sender, key) { if (key.int == 98) key.int = 0; };
        var t = new VCLTimer();
        t.Interval = 200;
        t.onTimer = function() { println(e.Text); f.close(); };
        f.show();
        eventLoop();
    )",
                         [&] {
                             // A user types "abc" into the edit once the loop runs.
                             for (QWidget* w : QApplication::allWidgets())
                                 if (!typed && w->objectName() == "typed_into") {
                                     // The callback runs on every message wait, so the flag makes
                                     // sure the keys go out once; the widget is found by the Qt
                                     // objectName that the script set through Name.
                                     typed = true;
                                     QTest::keyClicks(w, "abc");
                                 }
                         });
    EXPECT_TRUE(typed);
    EXPECT_EQ(run.Out, Lines({"ac"})) << run.Errors;
}

// Each script runs on its own, and the report only has to appear somewhere in the error output.
// Dropping the panel's wrapper takes the panel and its button with it, so a method call on b
// reports "VCL is null" and reading a property ends in ENameError. Wrong argument counts or types
// report "arguments error" under the wrapper's class, with an edit shown as TCustomEdit.
TEST_F(GuiTest, WrongUsesEndInTheWrappersErrors)
{
    struct TCase {
        const char* script;
        const char* report;
    };
    const TCase cases[] = {
        // A button whose panel wrapper was dropped went with the panel.
        {"var f = new VCLForm(); var p = new VCLPanel(f); var b = new VCLButton(p); p = null; b.click();",
         "EVCLError(1) => TButton - VCL is null"},
        {"var f = new VCLForm(); var p = new VCLPanel(f); var b = new VCLButton(p); p = null; println(b.Caption);",
         "ENameError(1) => Caption"},
        {"var e = new VCLEdit(); e.setBounds(1);", "EVCLError(1) => TCustomEdit - arguments error"},
        {"var e = new VCLEdit(); e.parent = 5;", "EVCLError(1) => TCustomEdit - arguments error"},
        {"var f = new VCLForm(); f.focusControl(f.Font);", "EVCLError(1) => TForm - arguments error"},
        {"var f = new VCLForm(); var p = new VCLPanel(f); p.parent = p;",
         "EVCLError(1) => TPanel - Control cannot have itself as parent"},
    };
    for (const TCase& c : cases) {
        TRun run = RunScript(c.script);
        EXPECT_NE(run.Errors.find(c.report), std::string::npos) << c.script << "\n" << run.Errors;
    }
    // containsControl answers false for a value that is not a control instead of failing.
    TRun run = RunScript(R"(
        var f = new VCLForm();
        var e = new VCLEdit(f);
        println(f.containsControl(e) + " " + f.containsControl(5) + " " + e.hasParent());
    )");
    EXPECT_EQ(run.Out, Lines({"true false true"})) << run.Errors;
}

TEST_F(GuiTest, ExitInsideAHandlerEndsTheScriptCleanly)
{
    // exit(3) inside a handler stops the whole script, so the println after click never runs and
    // Run returns 3.
    TRun run = RunScript(R"(
        var f = new VCLForm(true);
        var b = new VCLButton(f);
        b.onClick = function() { println("bye"); exit(3); };
        b.click();
        println("not reached");
    )");
    EXPECT_EQ(run.Out, Lines({"bye"})) << run.Errors;
    EXPECT_EQ(run.Result, 3);
}

TEST_F(GuiTest, AHandlerErrorIsReportedAndTheLoopGoesOn)
{
    // The first tick calls an undefined function; that error goes to the error output, yet the
    // timer keeps firing, and the third tick prints and closes the main form to end the loop.
    TRun run = RunScript(R"(
        var f = new VCLForm(true);
        var t = new VCLTimer(f);
        t.Interval = 10;
        var n = 0;
        t.onTimer = function() { n++; if (n == 1) nosuch(); if (n == 3) { println("third"); f.close(); } };
        eventLoop();
    )");
    EXPECT_EQ(run.Out, Lines({"third"}));
    EXPECT_NE(run.Errors.find("nosuch"), std::string::npos) << run.Errors;
}

TEST_F(GuiTest, DroppingTheLastReferenceToAFormInsideItsOwnEventIsSafe)
{
    // The handler drops the only variables holding the form and the button while that button's
    // click is still running; the script must go on and print "after".
    TRun run = RunScript(R"(
        var f = new VCLForm(true);
        var b = new VCLButton(f);
        b.onClick = function() { f = null; b = null; println("dropped"); };
        b.click();
        println("after");
    )");
    EXPECT_EQ(run.Out, Lines({"dropped", "after"})) << run.Errors;
}

} // namespace
