// engine_run_test.cpp - the engine's lifecycle through the component: results, reports, step and event handlers,
// arguments, clearing between runs, the event loop and calls from the host after the main program.
#include "builtins/global_object.h"
#include "core/errors.h"
#include "core/events.h"
#include "core/object.h"
#include "core/value_list.h"
#include "component/component.h"
#include "engine/engine.h"
#include "fakes/dialogs_scripted.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A component whose output, reports and error events are recorded.
class EngineRun : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Qvs.SetOnStdout([this](TQuarvel&, const std::string& s) { m_Out += s; });
        m_Qvs.SetOnStderr([this](TQuarvel&, const std::string& s) { m_Err += s; });
        m_Qvs.SetOnError([this](TQuarvel&, int line, const std::string& message) {
            m_Errors.push_back(std::to_string(line) + " " + message);
        });
    }

    // A compile failure is recorded as a test failure that shows the standard-error text, but Run
    // is still called, and with no program it returns 0.
    int CompileAndRun(const std::string& text)
    {
        EXPECT_TRUE(m_Qvs.Compile(text)) << m_Err;
        return m_Qvs.Run();
    }

    TQVS m_Qvs;
    std::string m_Out;
    std::string m_Err;
    std::vector<std::string> m_Errors;
};

TEST_F(EngineRun, ResultsOfReturnExitAndErrors)
{
    struct TCase {
        const char* text;
        int result;
        const char* report;
    };
    // return ends the program and its value becomes the result, with the string "12" giving 12.
    // exit inside a function ends the whole program with its code. Uncaught errors give 0 plus a
    // report naming the error class and line, and a syntax error inside eval is reported like a
    // compile error.
    const TCase cases[] = {
        {"x = 1;", 0, ""},
        {"x = 1;\nreturn 7;\nx = 2;", 7, ""},
        {"return \"12\";", 12, ""},
        {"function f() { exit(3); }\nf();", 3, ""},
        {"x = 1 + y;", 0, "Exception: ENameError(1) => undefined - y\r\n"},
        {"x = 1;\nthrow 5;\n", 0, "Exception: EThrow(3) => \r\n"},
        {"eval(\"1 +\");", 0, "SyntaxError: Line(1) => Text( ; )\r\n"},
    };
    for (const TCase& c : cases) {
        // Only the standard-error text is cleared per case; m_Errors keeps accumulating across
        // cases.
        m_Err.clear();
        EXPECT_EQ(CompileAndRun(c.text), c.result) << c.text;
        EXPECT_EQ(m_Err, c.report) << c.text;
    }
}

TEST_F(EngineRun, ReportGoesToStderrThenToTheErrorEventWithItsLine)
{
    CompileAndRun("a = 1;\nb = 2;\nc = a + nothing;\n");
    EXPECT_EQ(m_Err, "Exception: ENameError(3) => undefined - nothing\r\n");
    // The error event receives the report's line separately, and the message without its "\r\n".
    EXPECT_EQ(m_Errors, (std::vector<std::string>{"3 Exception: ENameError(3) => undefined - nothing"}));
}

TEST_F(EngineRun, StepHandlerAbortsAtTheThirdStatement)
{
    int steps = 0;
    // The program's unit is the first statement executed, so the third statement of its body is step four.
    m_Qvs.SetOnStep([&](TQuarvel&, bool& abort) { abort = ++steps == 4; });
    CompileAndRun("a = 1;\nb = 2;\nc = 3;\nd = 4;\n");
    EXPECT_EQ(m_Err, "Abort Script(3)\r\n");
    TJValue c;
    // The abort came before "c = 3" ran, while "b = 2" had already assigned b.
    EXPECT_FALSE(m_Qvs.Engine().GetVariable("c", c));
    EXPECT_TRUE(m_Qvs.Engine().GetVariable("b", c));
}

TEST_F(EngineRun, AbortOnTheFirstStepRunsNothing)
{
    m_Qvs.SetOnStep([&](TQuarvel&, bool& abort) { abort = true; });
    CompileAndRun("println(1);");
    EXPECT_EQ(m_Out, "");
    EXPECT_EQ(m_Err, "Abort Script(1)\r\n");
}

TEST_F(EngineRun, SecondRunStartsWithAnEmptyScope)
{
    // typeof gives "undefined" for a name never assigned; since each Run starts with an empty
    // global scope, the second run prints "fresh" again.
    ASSERT_TRUE(m_Qvs.Compile("if (typeof seen == \"undefined\") println(\"fresh\"); seen = 1;"));
    m_Qvs.Run();
    m_Qvs.Run();
    EXPECT_EQ(m_Out, "fresh\r\nfresh\r\n");
}

TEST_F(EngineRun, ArgumentsFromHostValues)
{
    ASSERT_TRUE(m_Qvs.Compile("for (i in arguments) println(typeof(arguments[i]) + \" \" + arguments[i]);"));
    // Host values map to script types: int32_t and double become numbers, std::string becomes a
    // string and bool becomes a boolean. A TJValueList is passed through as the arguments, and Run
    // without arguments leaves the arguments empty, so the loop prints nothing.
    m_Qvs.Run(std::vector<THostArg>{int32_t(5), std::string("s"), 1.5, true});
    EXPECT_EQ(m_Out, "number 5\r\nstring s\r\nnumber 1.5\r\nboolean true\r\n");

    m_Out.clear();
    TJValueList list;
    list.AddInteger(9);
    m_Qvs.Run(list);
    EXPECT_EQ(m_Out, "number 9\r\n");
    m_Out.clear();
    m_Qvs.Run();
    EXPECT_EQ(m_Out, "");
}

TEST_F(EngineRun, RunAndDoneEventsAroundTheRun)
{
    std::vector<std::string> order;
    m_Qvs.SetOnRun([&](TQuarvel&) { order.push_back("run"); });
    m_Qvs.SetOnDone([&](TQuarvel&) { order.push_back("done"); });
    m_Qvs.SetOnStdout([&](TQuarvel&, const std::string& s) { order.push_back(s); });
    // The done event fires even though the run ended in an uncaught error from "x = nothing".
    CompileAndRun("print(\"body\"); x = nothing;");
    EXPECT_EQ(order, (std::vector<std::string>{"run", "body", "done"}));
}

TEST_F(EngineRun, PlatformErrorsPassToTheHost)
{
    bool done = false;
    m_Qvs.SetOnDone([&](TQuarvel&) { done = true; });
    ASSERT_TRUE(m_Qvs.Compile("x = 2147483647;\nx++;"));
    // Incrementing the largest int32 raises EOverflowError, which leaves Run as a C++ exception
    // instead of a report; the done event is skipped and the engine is no longer running.
    EXPECT_THROW(m_Qvs.Run(), EOverflowError);
    EXPECT_FALSE(done);
    EXPECT_FALSE(m_Qvs.Engine().Running());
    ASSERT_TRUE(m_Qvs.Compile("try { sleep(-1); } catch (e) { println(\"caught\"); }"));
    // The script's try/catch does not catch this error class, so "caught" is never printed.
    EXPECT_THROW(m_Qvs.Run(), ERangeError);
    EXPECT_EQ(m_Out, "");
    // Memory the system refuses ends the run the same way, whichever allocation it was.
    m_Qvs.SetOnNewObject([](TQuarvel&, TJObject*) { throw std::bad_alloc(); });
    ASSERT_TRUE(m_Qvs.Compile("try { a = [1]; } catch (e) { println(\"caught\"); }"));
    EXPECT_THROW(m_Qvs.Run(), EOutOfMemory);
    EXPECT_EQ(m_Out, "");
    EXPECT_FALSE(m_Qvs.Engine().Running());
}

TEST_F(EngineRun, NewObjectEventSeesScriptObjects)
{
    int arrays = 0;
    m_Qvs.SetOnNewObject([&](TQuarvel&, TJObject* object) {
        if (object->ScriptClassName() == "Array")
            ++arrays;
    });
    CompileAndRun("function f() { return 1; }\nbefore = 0;\na = [1, 2];\nf();");
    // The literal, and the arguments array of the call (made for every call while the host watches new objects).
    EXPECT_GE(arrays, 2);
}

TEST_F(EngineRun, NewObjectEventSeesOneWrapperPerPrimitiveRead)
{
    // While the host watches new objects, every method call and member read on a string or number makes its own
    // wrapper, whether or not the site has gone straight to the method before: one more round of the loop is
    // two more Strings and one more Number, and the results are the same.
    auto count = [&](int rounds, std::string& output) {
        // Resets both counts, watches new objects for one run of the loop with the given number of
        // rounds, then removes the handler. Each round reads s.indexOf and s.length, which make
        // two Strings, and n.toFixed, which makes one Number.
        int strings = 0;
        int numbers = 0;
        m_Qvs.SetOnNewObject([&](TQuarvel&, TJObject* object) {
            strings += object->ScriptClassName() == "String";
            numbers += object->ScriptClassName() == "Number";
        });
        m_Out.clear();
        CompileAndRun("s = \"abcb\"; n = 2.5; r = \"\";\nfor (i = 0; i < " + std::to_string(rounds) +
                      "; i++) r = r + s.indexOf(\"b\", i) + n.toFixed(1) + s.length + \",\";\nprint(r);");
        m_Qvs.SetOnNewObject(nullptr);
        output = m_Out;
        return std::pair{strings, numbers};
    };
    std::string two, three;
    auto [strings2, numbers2] = count(2, two);
    auto [strings3, numbers3] = count(3, three);
    EXPECT_EQ(strings3 - strings2, 2);
    EXPECT_EQ(numbers3 - numbers2, 1);
    EXPECT_EQ(two, "12.54,12.54,");
    // Round i appends indexOf("b", i) on "abcb", then "2.5" and the length 4: i = 0 and i = 1 give
    // 1, and i = 2 gives 3, so the rounds read "12.54,", "12.54," and "32.54,".
    EXPECT_EQ(three, "12.54,12.54,32.54,");
}

TEST_F(EngineRun, RecursionWithoutEndIsReportedNotACrash)
{
    // One line, so the report's line does not depend on which statement notices the overflow first.
    EXPECT_EQ(CompileAndRun("function f(n) { return f(n + 1); } f(0);"), 0);
    EXPECT_EQ(m_Err, "Exception: EStackOverflow(1) => script recursion too deep\r\n");
    // The engine is usable again afterwards.
    m_Err.clear();
    CompileAndRun("println(\"again\");");
    EXPECT_EQ(m_Out, "again\r\n");
}

// Texts that generated code produces, or that a hostile script builds: each either runs to its output or ends with
// a report, never with a crash.
TEST_F(EngineRun, GeneratedAndDeepTextsRunOrReport)
{
    // Joins count copies of piece, with separator only between copies.
    auto repeat = [](const std::string& piece, int count, const std::string& separator = "") {
        std::string s;
        for (int i = 0; i < count; ++i)
            s += (i ? separator : "") + piece;
        return s;
    };
    // x = 1099 selects the last of the 1099 else-if branches, so the deepest branch of the chain
    // must be reached and run.
    std::string else_ifs = "var x = 1099; var y;\nif (x == 0) y = 0;\n";
    for (int i = 1; i < 1100; ++i)
        else_ifs += "else if (x == " + std::to_string(i) + ") y = " + std::to_string(i) + ";\n";
    else_ifs += "else y = -1;\nprintln(y);";
    const std::string kTooDeep = "Exception: EStackOverflow(1) => script recursion too deep\r\n";
    struct TCase {
        std::string name;
        std::string text;
        std::string out;
        std::string err;
    } cases[] = {
        {"else-if chain", else_ifs, "1099\r\n", ""},
        {"nested array literals", "var a = " + repeat("[", 1500) + repeat("]", 1500) + "; println(a.length);",
         "1\r\n", ""},
        {"long || chain", "var a = false; println(" + repeat("a", 200000, " || ") + " || true);", "true\r\n", ""},
        {"long && chain", "var a = true; println(" + repeat("a", 200000, " && ") + " && false);", "false\r\n", ""},
        {"|| chain stops at the first true",
         "var n = 0; function t() { n++; return true; } var a = false; if (a || a || t() || t() || t()) println(n);",
         "1\r\n", ""},
        {"&& chain stops at the first false",
         "var n = 0; function f() { n++; return false; } var a = true; if (a && f() && f()) println(0); "
         "else println(n);",
         "1\r\n", ""},
        {"join of arrays nested 100000 deep",
         "var a = []; for (var i = 0; i < 100000; i++) a = [a]; println(a.join());", "", kTooDeep},
        {"comparison of arrays nested 100000 deep",
         "var a = [], b = []; for (var i = 0; i < 100000; i++) { a = [a]; b = [b]; } println(a < b);", "", kTooDeep},
        {"eval of a 2^18-term sum", "var a = 1; var t = \"" + repeat("a", 1 << 18, "+") + "\"; println(eval(t));", "",
         kTooDeep},
    };
    // For each case the output and report must match; the 100000-deep join and comparison and the
    // 2^18 = 262144-term eval end in the stack-overflow report, while the other texts run to their
    // output.
    for (const TCase& c : cases) {
        m_Out.clear();
        m_Err.clear();
        CompileAndRun(c.text);
        EXPECT_EQ(m_Out, c.out) << c.name;
        EXPECT_EQ(m_Err, c.err) << c.name;
    }
}

// Each component's engine reaches the outside world through its own services: two engines in one process, each
// with its own dialogs, caption and console flag.
TEST(EngineServices, TwoEnginesUseTheirOwnServices)
{
    TScriptedDialogs first_dialogs, second_dialogs;
    TQVS first, second;
    // The services are set per component; second keeps its default caption "qvs", and clearing
    // ConsoleApplication makes isConsole() print false.
    first.Services().Dialogs = &first_dialogs;
    first.Services().ApplicationTitle = "first";
    second.Services().Dialogs = &second_dialogs;
    second.Services().ConsoleApplication = false;
    std::string first_out, second_out;
    first.SetOnStdout([&](TQuarvel&, const std::string& s) { first_out += s; });
    second.SetOnStdout([&](TQuarvel&, const std::string& s) { second_out += s; });
    ASSERT_TRUE(first.Compile("alert(\"one\"); println(isConsole());"));
    ASSERT_TRUE(second.Compile("alert(\"two\"); alert(\"three\"); println(isConsole());"));
    first.Run();
    second.Run();
    ASSERT_EQ(first_dialogs.Queries().size(), 1u);
    EXPECT_EQ(first_dialogs.Queries()[0].prompt, "one");
    EXPECT_EQ(first_dialogs.Queries()[0].caption, "first");
    ASSERT_EQ(second_dialogs.Queries().size(), 2u);
    EXPECT_EQ(second_dialogs.Queries()[1].prompt, "three");
    EXPECT_EQ(second_dialogs.Queries()[1].caption, "qvs");
    EXPECT_EQ(first_out, "true\r\n");
    EXPECT_EQ(second_out, "false\r\n");

    // The message pump of the event loop is a service too.
    // It waits inside for at most the event loop's rest of 10 ms.
    int pumped = 0;
    int32_t longest = 0;
    // The pump returns true, true, then false on its third call, which ends the event loop;
    // longest records the largest wait the loop offered.
    first.Services().ProcessMessages = [&](int32_t max_wait_ms) {
        longest = std::max(longest, max_wait_ms);
        return ++pumped < 3;
    };
    ASSERT_TRUE(first.Compile("eventLoop();"));
    first.Run();
    EXPECT_EQ(pumped, 3);
    EXPECT_EQ(longest, 10);
}

// A class that needs an argument, so it has no global instance, and one that counts its constructions.
class TNeedsArgument : public TJObject
{
public:
    explicit TNeedsArgument(TJBaseEngine* engine) : TJObject(engine) { SetScriptClassName("NeedsArgument"); }
    // Without an argument the construction raises EThrow, so the global instance cannot be built
    // and reading the bare name gives ENameError.
    void Construct(TJValueList* args) override
    {
        if (!args || args->Count() == 0)
            RaiseScriptError("EThrow", "argument needed");
    }
};
class TCounted : public TJObject
{
public:
    // Made counts every construction; the test resets it before each case.
    explicit TCounted(TJBaseEngine* engine) : TJObject(engine) { SetScriptClassName("Counted"); ++Made; }
    static inline int Made = 0;
};

TEST_F(EngineRun, GlobalInstancesAreBuiltOnFirstRead)
{
    // The last argument selects whether the class gets a global instance: "NoInstance" shares
    // TCounted's class but is registered without one, so reading its name gives ENameError.
    m_Qvs.Engine().RegisterClass("Counted", ClassOf<TCounted>(), true);
    m_Qvs.Engine().RegisterClass("NeedsArgument", ClassOf<TNeedsArgument>(), true);
    m_Qvs.Engine().RegisterClass("NoInstance", ClassOf<TCounted>(), false);
    struct TCase {
        const char* text;
        const char* out;
        int made;
    } cases[] = {
        {"println(1);", "1\r\n", 0},
        {"println(typeof Counted); println(Counted == Counted);", "object\r\ntrue\r\n", 1},
        {"Counted = 5; println(Counted);", "5\r\n", 0},
        {"var c = new Counted; println(c == Counted);", "false\r\n", 2},
        {"function f() { return Counted; } println(f() == f());", "true\r\n", 1},
        {"var a = Counted; println(a == Counted);", "true\r\n", 1},
        {"try { NeedsArgument; } catch (e) { println(e); }", "ENameError\r\n", 0},
        {"println(new NeedsArgument(1).getKeys().length > 0);", "true\r\n", 0},
        {"try { NoInstance; } catch (e) { println(e); }", "ENameError\r\n", 0},
    };
    for (const TCase& c : cases) {
        TCounted::Made = 0;
        m_Out.clear();
        m_Err.clear();
        CompileAndRun(c.text);
        EXPECT_EQ(m_Out, c.out) << c.text << m_Err;
        EXPECT_EQ(TCounted::Made, c.made) << c.text;
    }
}

// A host object that fires "onClick", with a prefix when asked, the way host classes fire their events.
class TClicker : public TJObject
{
public:
    explicit TClicker(TJBaseEngine* engine) : TJObject(engine) { SetScriptClassName("Clicker"); }
    const TJMethodTable* MethodTable() const override
    {
        // Built once, with TJObject's table as its parent, so "click" is found alongside the
        // inherited methods.
        static const TJMethodTable table(kMethods, TJObject::MethodTable());
        return &table;
    }
    void M_click(TJValueList* args, TJValue& result)
    {
        // The optional first argument is taken as the handler-name prefix.
        std::string prefix = args && args->Count() > 0 ? ValueToString((*args)[0]) : std::string();
        TJValueList event_args;
        event_args.AddInteger(7);
        // FireEvent's result goes back to the script as a boolean: false when no handler was
        // found.
        result.SetBool(FireEvent(*this, prefix, "onClick", &event_args));
    }
    static constexpr TJMethodEntry<TClicker> kMethods[] = {{"click", &TClicker::M_click}};
};

TEST_F(EngineRun, HostEventsFindTheirHandlerKeepTheObjectAndReportErrors)
{
    m_Qvs.Engine().RegisterClass("Clicker", ClassOf<TClicker>(), false);
    // With the prefix "sink_", the global function sink_onClick handles the event, and "none_"
    // finds nothing. A handler that nulls c still reaches the object through this, and a throwing
    // handler is reported while click still returns true and the script goes on.
    CompileAndRun("var c = new Clicker;\n"
                  "println(c.click());\n"
                  "c.name = \"c\"; c.onClick = function(n) { println(\"clicked \" + this.name + \" \" + n); };\n"
                  "println(c.click());\n"
                  "function sink_onClick(n) { println(\"sink \" + n); }\n"
                  "c.click(\"sink_\"); c.click(\"none_\");\n"
                  "c.onClick = function() { c = null; println(\"still \" + this.name); };\n"
                  "c.click();\n"
                  "var e = new Clicker; e.onClick = function() { throw \"boom\"; };\n"
                  "println(e.click());\n"
                  "println(\"after\");\n");
    EXPECT_EQ(m_Out, "false\r\nclicked c 7\r\ntrue\r\nsink 7\r\nstill c\r\ntrue\r\nafter\r\n");
    EXPECT_EQ(m_Err, "Exception: EThrow(9) => \r\n"); // the line of the throw
}

// ---- The event loop and calls from the host ----

TEST_F(EngineRun, EventLoopRunsUntilTerminate)
{
    int turns = 0;
    // On the third turn the host calls the script's onTick, whose terminate() ends the loop. The
    // output order shows the loop's turns run only after the main program's statements have
    // finished.
    m_Qvs.SetOnDoEvents([&](TQuarvel& sender, bool&) {
        if (++turns == 3) {
            TJValue handler, result;
            ASSERT_TRUE(sender.Engine().GetVariable("onTick", handler));
            sender.Engine().CallValue(handler, nullptr, result, nullptr);
        }
    });
    CompileAndRun("function onTick() { println(\"tick\"); terminate(); }\neventLoop();\nprintln(\"main done\");");
    EXPECT_EQ(turns, 3);
    EXPECT_EQ(m_Out, "main done\r\ntick\r\n");
}

TEST_F(EngineRun, DoEventsAbortEndsTheLoop)
{
    int turns = 0;
    // Aborting from the do-events handler ends the loop without setting the global object's
    // terminated flag.
    m_Qvs.SetOnDoEvents([&](TQuarvel&, bool& abort) { abort = ++turns == 2; });
    CompileAndRun("eventLoop();");
    EXPECT_EQ(turns, 2);
    EXPECT_FALSE(m_Qvs.Engine().GlobalObject()->Terminated());
}

TEST_F(EngineRun, HandlerFailuresEndOnlyTheHandler)
{
    int turn = 0;
    // The handler is called once per turn: exit(5) on turn 1 and the undefined call on turn 2 each
    // end only that call, the second with a report. On turn 3 a string value is called as script
    // text, which reads the global "turns".
    m_Qvs.SetOnDoEvents([&](TQuarvel& sender, bool& abort) {
        TJValue result;
        TJValueList args;
        args.AddInteger(++turn);
        TJValue handler;
        sender.Engine().GetVariable("handle", handler);
        sender.Engine().CallValue(handler, &args, result, nullptr);
        if (turn == 3) {
            sender.Engine().CallValue(TJValue::String("println(\"text handler \" + turns)"), nullptr, result,
                                      nullptr);
            abort = true;
        }
    });
    CompileAndRun("turns = 0;\n"
                  "function handle(n) {\n"
                  "  turns = n;\n"
                  "  if (n == 1) exit(5);\n"
                  "  if (n == 2) missing();\n"
                  "  println(\"handled \" + n);\n"
                  "}\n"
                  "eventLoop();\n");
    EXPECT_EQ(m_Out, "handled 3\r\ntext handler 3\r\n");
    EXPECT_EQ(m_Err, "Exception: ENameError(5) => undefined - missing\r\n");
}

TEST_F(EngineRun, ExitEndsTheStatementsButNotTheEventLoop)
{
    int turns = 0;
    m_Qvs.SetOnDoEvents([&](TQuarvel&, bool& abort) { abort = ++turns == 2; });
    // exit(4) ends the main statements and becomes the result, yet the loop requested before it
    // still runs its two turns, and println("no") never runs.
    EXPECT_EQ(CompileAndRun("eventLoop();\nexit(4);\nprintln(\"no\");"), 4);
    EXPECT_EQ(turns, 2);
    EXPECT_EQ(m_Out, "");
}

TEST_F(EngineRun, HandlersSeeTheMainProgramsNames)
{
    CompileAndRun("greeting = \"hi\";");
    TJValue result;
    // Called after the run, a string value is evaluated as script text in the main program's
    // global scope, where greeting is still set.
    m_Qvs.Engine().CallValue(TJValue::String("greeting + \"!\""), nullptr, result, nullptr);
    EXPECT_EQ(ValueToString(result), "hi!");
}

TEST_F(EngineRun, DoEventsOutsideARunIsFalse)
{
    // Without a run, EventStep returns false.
    EXPECT_FALSE(m_Qvs.Engine().EventStep());
}

}  // namespace
