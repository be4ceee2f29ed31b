// struct_object_test.cpp - Struct through the engine: declaration failures, reads that do not fit, writes to a
// member whose entry was removed, and the listing.
#include "core/errors.h"
#include "component/component.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class StructObject : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Qvs.SetOnStdout([this](TQuarvel&, const std::string& s) { m_Out += s; });
        m_Qvs.SetOnStderr([this](TQuarvel&, const std::string& s) { m_Err += s; });
    }
    std::string Run(const std::string& script)
    {
        m_Out.clear();
        m_Err.clear();
        EXPECT_TRUE(m_Qvs.Compile(script)) << m_Err;
        m_Qvs.Run();
        std::string out = m_Err.empty() ? m_Out : m_Err;
        for (size_t at; !m_KeepLineEnds && (at = out.find("\r\n")) != std::string::npos;)
            out.erase(at, 1);
        return out;
    }

    bool m_KeepLineEnds = false; // println's CR LF become LF unless set
    TQVS m_Qvs;
    std::string m_Out, m_Err;
};

TEST_F(StructObject, Failures)
{
    const struct {
        std::string script, report;
    } cases[] = {
        {"new Struct();", "EStructError(1) => need member type"},
        {"new Struct('a:l', 'b:');", "EStructError(1) => need member type"},
        {"new Struct('a:  ');", "EStructError(1) => need member type"},
        {"new Struct('a:z');", "EStructError(1) => member type error"},
        {"new Struct('a:0');", "EStructError(1) => member type error"},
        {"new Struct('a:-4');", "EStructError(1) => member type error"},
        {"new Struct('a:12x');", "EStructError(1) => member type error"},
        {"new Struct('a:99999999999999999999');", "EStructError(1) => member type error"},
        {"var s = new Struct('a:l'); s.removeKey('a'); s.a = 1;", "EStructError(1) => member not found"},
    };
    for (const auto& c : cases) {
        std::string report = Run(c.script);
        EXPECT_NE(report.find("Exception: " + c.report), std::string::npos) << c.script << "\n" << report;
    }
}

// An int64 member read that does not fit a script integer, and a write of a number beyond 64 bits, end the run
// with the platform's range error.
TEST(StructRanges, OutOfRangeValuesRaiseRangeError)
{
    const char* scripts[] = {
        "var s = new Struct('a:i'); s.a = 4294967296; s.a;",
        "var s = new Struct('a:t'); s.a = 1e300;",
    };
    for (const char* script : scripts) {
        TQVS qvs;
        ASSERT_TRUE(qvs.Compile(script)) << script;
        EXPECT_THROW(qvs.Run(), ERangeError) << script;
    }
}

// The listing names every member with its type and size, then the totals.
TEST_F(StructObject, Listing)
{
    m_KeepLineEnds = true;
    EXPECT_EQ(Run("var s = new Struct('x:l', 'name:16'); print(s.toString());"),
              "0: x : long (4)\r\n1: name : char[16] (16)\r\n------------------------\r\n2members / 20bytes");
    EXPECT_EQ(Run("print(new Struct('c', 'tt', 'i', 'b', 'p', 's', 'w', 'f', 'd').toString());"),
              "0: __0 : char (1)\r\n1: __1 : short (2)\r\n2: __2 : int64 (8)\r\n3: __3 : bool (4)\r\n"
              "4: __4 : pointer (8)\r\n5: __5 : string (8)\r\n6: __6 : widestring (8)\r\n7: __7 : float (4)\r\n"
              "8: __8 : double (8)\r\n------------------------\r\n9members / 51bytes");
}

// The write stores the bytes before it finds the entry gone: the record holds the value all the same.
TEST_F(StructObject, WriteAfterRemovedEntryKeepsTheBytes)
{
    EXPECT_EQ(Run("var s = new Struct('a:l'); s.removeKey('a'); try { s.a = 9; } catch (e) { println(e); }"
                  " println(s.a);"),
              "EStructError\n9\n");
}

} // namespace
