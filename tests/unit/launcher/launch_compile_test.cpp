// launch_compile_test.cpp - the engine component compiles every mode's script, with plain and with hostile values.
#include "component/component.h"
#include "launcher/launch_script.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each mode's assembled script must compile under each value set, with nothing written to standard
// error; a value that escaped its quoting would show up here as a parse error.
TEST(LaunchCompile, EveryModeScriptCompilesWithoutErrors)
{
    // Plain values, all empty values, and values that try to close their literal early with
    // quotes, backslashes, line breaks and a two-byte character ending in 0x5C.
    const TScriptValues kValueSets[] = {
        {"http://p/", "http://t/x", "cmt", "/opt/q/"},
        {"", "", "", ""},
        {"http://p/?a=\"b\"\\\r\n\x83\x5C", "C:\\new\\\"); x(\"", "\"+x()+\"\\", "/tmp/we\"ird\\/"},
    };
    for (const TScriptValues& values : kValueSets) {
        for (const TLaunchMode& mode : LaunchModes()) {
            // A fresh engine for each mode, so errors from one script are not counted against the
            // next.
            TQVS qvs;
            std::string errors;
            qvs.SetOnStderr([&errors](TQuarvel&, const std::string& text) { errors += text; });
            EXPECT_TRUE(qvs.Compile(mode.assemble(values))) << "mode " << mode.name << ": " << errors;
            // Compile can succeed and still report warnings, so the stream must also stay empty.
            EXPECT_EQ(errors, "") << "mode " << mode.name;
        }
    }
}

}  // namespace
