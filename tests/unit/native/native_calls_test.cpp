// native_calls_test.cpp - DynaCall through the engine: the test library's records, texts, numbers and
// out-parameters, the declaration and call failures, and the lifetime of registered functions.
#include "core/errors.h"
#include "component/component.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class NativeCalls : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Qvs.SetOnStdout([this](TQuarvel&, const std::string& s) { m_Out += s; });
        m_Qvs.SetOnStderr([this](TQuarvel&, const std::string& s) { m_Err += s; });
    }
    // Runs the script after a line that registers the test library's functions on `t`; gives what it printed,
    // or the error report.
    std::string Run(const std::string& script)
    {
        m_Out.clear();
        m_Err.clear();
        std::string lib = QV_NATIVE_TESTLIB;
        std::string prelude = "var t = new DynaCall(); var lib = \"" + lib + "\";\n";
        EXPECT_TRUE(m_Qvs.Compile(prelude + script)) << m_Err;
        m_Qvs.Run();
        std::string out = m_Err.empty() ? m_Out : m_Err;
        for (size_t at; (at = out.find("\r\n")) != std::string::npos;)
            out.erase(at, 1);
        return out;
    }

    TQVS m_Qvs;
    std::string m_Out, m_Err;
};

// A record passed by address is filled by the callee, and every member reads back what it wrote.
TEST_F(NativeCalls, CalleeFillsRecord)
{
    EXPECT_EQ(Run(R"qvs(
t.register(lib, "qv_fill_record", "i=s", "r=l");
var r = new Struct("x:l", "y:l", "weight:d", "name:8", "label:s");
println(r.sizeOf());
r.x = 5; r.weight = 1.25; r.label = "four";
println(t.qv_fill_record(r));
println(r.x + " " + r.y + " " + r.weight + " " + r.name + " " + r.label);
var empty = new Struct("x:l", "y:l", "weight:d", "name:8", "label:s");
var length = t.qv_fill_record(empty);
println(length + " " + empty.label);
)qvs"),
              "32\n4\n15 30 3 filled from the library\n-1 from the library\n");
}

// A string member given a record stores that record's address: the callee follows it.
TEST_F(NativeCalls, NestedRecordPassesByReference)
{
    EXPECT_EQ(Run(R"qvs(
t.register(lib, "qv_nested_x", "i=s", "r=l");
var inner = new Struct("x:l", "y:l", "weight:d", "name:8", "label:s");
var holder = new Struct("record:s");
holder.record = inner;
inner.x = 77;
println(t.qv_nested_x(holder));
println(holder.toString().indexOf("record : struct (8)") >= 0);
)qvs"),
              "77\ntrue\n");
}

// Results of every kind: texts (null gives ""), UTF-16 texts, floats with and without the flag, doubles, booleans.
TEST_F(NativeCalls, Results)
{
    const struct {
        const char* script;
        std::string out;
    } cases[] = {
        {"t.register(lib, 'qv_greeting', 'r=s'); println(t.qv_greeting());", "hello from testlib\n"},
        {"t.register(lib, 'qv_no_text', 'r=s'); println(t.qv_no_text() === '');", "true\n"},
        {"t.register(lib, 'qv_wide_greeting', 'r=w'); println(t.qv_wide_greeting());", "wide\x82\xA0\n"},
        {"t.register(lib, 'qv_no_text', 'r=w'); println(t.qv_no_text() === '');", "true\n"},
        {"t.register(lib, 'qv_wide_length', 'i=w', 'r=l'); println(t.qv_wide_length('ab\x82\xA0'));", "3\n"},
        {"t.register(lib, 'qv_wide_length', 'i=w', 'r=l'); println(t.qv_wide_length(null));", "0\n"},
        {"t.register(lib, 'qv_half', 'i=f', 'f=4', 'r=f'); println(t.qv_half(5));", "2.5\n"},
        {"t.register(lib, 'qv_half', 'i=f', 'r=f'); println(t.qv_half(3));", "1.5\n"},
        {"t.register(lib, 'qv_scale', 'i=dl', 'f=c8', 'r=d'); println(t.qv_scale(0.25, 3));", "0.75\n"},
        {"t.register(lib, 'qv_bool', 'i=l', 'r=b'); println(t.qv_bool(9) + ' ' + t.qv_bool(0));", "true false\n"},
        {"t.register(lib, 'qv_echo64', 'i=i', 'r=i'); println(t.qv_echo64(-7));", "-7\n"},
        {"t.register(lib, 'qv_echo64', 'i=i', 'r=p'); println(t.qv_echo64(8589934592));", "8589934592\n"},
        {"t.register(lib, 'qv_echo64', 'i=i', 'r=l'); println(t.qv_echo64(8589934593));", "1\n"},
        {"t.register(lib, 'qv_greeting'); println(t.qv_greeting());", "null\n"},
        {"t.register(lib, 'qv_greeting', 'r=k'); println(t.qv_greeting());", "null\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.script), c.out) << c.script;
}

// Every argument letter in one call; the address letters pass temporaries, or a record the callee fills.
TEST_F(NativeCalls, EveryArgumentLetter)
{
    EXPECT_EQ(Run(R"qvs(
t.register(lib, "qv_every_letter", "i=ctlifdswp124", "f=s", "r=i");
println(t.qv_every_letter("A", -2, 100, 4000000000 - 3999999000, 2.9, 3.9, "abc", "wide", 1, 0, 0, 0));
var one = new Struct("v:c"), two = new Struct("v:t"), four = new Struct("v:l");
one.v = 255; two.v = 32767; four.v = 41;
println(t.qv_every_letter(0, 0, 0, 0, 0, 0, null, null, 0, one, two, four));
println(one.v + " " + two.v + " " + four.v);
println(t.qv_every_letter());
)qvs"),
              "2175\n0\n0 -32768 42\n0\n");
}

// A StringBuffer hands over its own bytes; the callee's text is in it afterwards.
TEST_F(NativeCalls, StringBufferFilledByCallee)
{
    EXPECT_EQ(Run(R"qvs(
t.register(lib, "qv_write_text", "i=sls", "r=l");
var sb = new StringBuffer(260);
println(t.qv_write_text(sb, sb.length, "written by the callee"));
println(sb.substring(0, 21) + "|" + sb.charCodeAt(21) + "|" + sb.length);
var small = new StringBuffer(4);
var written = t.qv_write_text(small, small.length, "overflow");
println(written + " " + small.substring(0, 3) + " " + small.charCodeAt(3));
)qvs"),
              "21\nwritten by the callee|0|260\n3 ove 0\n");
}

// Declarations and calls that fail end in their error kind and message, naming the library or the export.
TEST_F(NativeCalls, Failures)
{
    const struct {
        std::string script, report;
    } cases[] = {
        {"t.register();", "EDLLLoadError(2) => register error:  "},
        {"t.register('libc.so.6');", "EDLLLoadError(2) => register error: libc.so.6 "},
        {"t.register('', 'strlen');", "EDLLLoadError(2) => register error:  strlen"},
        {"t.register('nosuch.so', 'f');", "EDLLLoadError(2) => nosuch.so"},
        {"t.register('kernel32.dll', 'GetTickCount', 'r=l');", "EDLLLoadError(2) => kernel32.dll"},
        {"t.register('libc.so.6', 'qv_no_such_export');", "EDLLLoadError(2) => qv_no_such_export"},
        {"t.register(lib, 'qv_greeting', 'i=x', 'r=s'); t.qv_greeting(1);", "EDynaCallError(2) => arguments flag error"},
        {"t.register(lib, 'qv_greeting', 'i=lz'); t.qv_greeting();", "EDynaCallError(2) => arguments flag error"},
    };
    for (const auto& c : cases) {
        std::string report = Run(c.script);
        EXPECT_NE(report.find("Exception: " + c.report), std::string::npos) << c.script << "\n" << report;
    }
}

// Values that do not fit their letter end the run with the platform's range error.
TEST(NativeCallRanges, OutOfRangeValuesRaiseRangeError)
{
    const char* scripts[] = {
        "t.register(lib, 'qv_big', 'r=i'); t.qv_big();",
        "t.register(lib, 'qv_echo64', 'i=t', 'r=l'); t.qv_echo64(32768);",
        "t.register(lib, 'qv_echo64', 'i=2', 'r=l'); t.qv_echo64(-32769);",
        "t.register(lib, 'qv_echo64', 'i=i', 'r=l'); t.qv_echo64(1e300);",
    };
    for (const char* script : scripts) {
        TQVS qvs;
        std::string prelude = "var t = new DynaCall(); var lib = \"" + std::string(QV_NATIVE_TESTLIB) + "\";\n";
        ASSERT_TRUE(qvs.Compile(prelude + script)) << script;
        EXPECT_THROW(qvs.Run(), ERangeError) << script;
    }
}

// Registration: the name with "A" appended is found when the name is not, the library is loaded once per object,
// a registration replaces an earlier one, and the well-known C runtime name means the C library.
TEST_F(NativeCalls, Registration)
{
    EXPECT_EQ(Run(R"qvs(
t.register(lib, "qv_name", "r=s");
println(t.qv_name());
t.register(lib, "qv_echo64", "i=i", "r=l");
t.register(lib, "qv_echo64", "i=i", "r=b");
println(t.qv_echo64(5));
var c = new DynaCall();
c.register("msvcrt.dll", "strlen", "i=s", "r=l");
println(c.strlen("four"));
println(DynaCall.register("libc.so.6", "abs", "i=l", "r=l").abs(-3));
)qvs"),
              "ansi\ntrue\n4\n3\n");
}

// A function taken from a DynaCall that is gone refuses the call instead of jumping into an unloaded library.
TEST_F(NativeCalls, FunctionOfDeadObjectRefusesTheCall)
{
    std::string report = Run(R"qvs(
function take() { var c = new DynaCall(); c.register("libc.so.6", "abs", "i=l", "r=l"); return c.abs; }
var f = take();
f(-1);
)qvs");
    EXPECT_NE(report.find("EDynaCallError"), std::string::npos) << report;
}

} // namespace
