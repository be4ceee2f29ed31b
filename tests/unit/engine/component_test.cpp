// component_test.cpp - the TQVS component: events, bridges, library path and timings.
#include "component/component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Component, DebugoutReportsEveryTokenInOrder)
{
    TQVS qvs;
    std::vector<std::string> seen;
    qvs.SetOnDebugout([&](TQuarvel& sender, const std::string& s) {
        EXPECT_EQ(&sender, &qvs);
        seen.push_back(s);
    });
    EXPECT_TRUE(qvs.Compile("a=1;"));
    EXPECT_EQ(seen, (std::vector<std::string>{"295( a )", "316( = )", "296( 1 )", "305( ; )"}));
}

TEST(Component, RemovedHandlerIsNotCalled)
{
    TQVS qvs;
    int calls = 0;
    qvs.SetOnDebugout([&](TQuarvel&, const std::string&) { ++calls; });
    qvs.Compile("x");
    qvs.SetOnDebugout(nullptr);
    qvs.Compile("y z");
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(qvs.OnDebugout());
}

// Text holding only comments yields no program, yet it is not an error: Compile returns false and
// nothing reaches standard error.
TEST(Component, EmptyTextDoesNotCompile)
{
    TQVS qvs;
    std::string err;
    qvs.SetOnStderr([&](TQuarvel&, const std::string& s) { err += s; });
    EXPECT_FALSE(qvs.Compile(""));
    EXPECT_FALSE(qvs.Compile("// only a comment\n/* and another */"));
    EXPECT_EQ(err, "");
}

TEST(Component, RunBeforeCompileDoesNothing)
{
    TQVS qvs;
    int events = 0;
    qvs.SetOnRun([&](TQuarvel&) { ++events; });
    qvs.SetOnDone([&](TQuarvel&) { ++events; });
    // With no compiled program, Run returns 0 and neither the run event nor the done event fires.
    EXPECT_EQ(qvs.Run(), 0);
    EXPECT_EQ(events, 0);
}

TEST(Component, RunFiresRunAndDone)
{
    TQVS qvs;
    std::vector<std::string> order;
    qvs.SetOnRun([&](TQuarvel&) { order.push_back("run"); });
    qvs.SetOnDone([&](TQuarvel&) { order.push_back("done"); });
    ASSERT_TRUE(qvs.Compile("x = 1;"));
    EXPECT_EQ(qvs.Run(), 0);
    EXPECT_EQ(order, (std::vector<std::string>{"run", "done"}));
}

TEST(Component, LibraryPathHoldsProgramAndCurrentFolderOnlyWhileCompiling)
{
    TQVS qvs;
    qvs.SetLibraryPath({"/opt/lib1", "/opt/lib2"});
    std::vector<std::string> during;
    // The handler copies the sender's library path while compilation is under way, so it sees the
    // two set entries plus the two the component appends; once Compile returns, the path is back
    // to the two set entries.
    qvs.SetOnDebugout([&](TQuarvel& sender, const std::string&) { during = sender.LibraryPath(); });
    qvs.Compile("a");
    ASSERT_EQ(during.size(), 4u);
    EXPECT_EQ(during[0], "/opt/lib1");
    EXPECT_EQ(during[1], "/opt/lib2");
    EXPECT_EQ(during[2].back(), '/');  // the executable's folder
    EXPECT_EQ(qvs.LibraryPath(), (std::vector<std::string>{"/opt/lib1", "/opt/lib2"}));
}

TEST(Component, TimingsAreMeasured)
{
    TQVS qvs;
    // The long run of spaces before the single token keeps compilation busy for a measurable time.
    std::string big(200000, ' ');
    big += "a";
    qvs.Compile(big);
    qvs.Run();
    EXPECT_LT(qvs.CompileTime(), 60000u);  // a plausible duration, not a wrapped negative one
    EXPECT_LT(qvs.RunTime(), 60000u);
}

}  // namespace
