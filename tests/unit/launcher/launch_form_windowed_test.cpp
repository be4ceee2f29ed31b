// launch_form_windowed_test.cpp - lofter's "転送中" window made through the real window backend (Qt on its
// offscreen platform, loaded as programs load it), and the lofter program on a private X server.
//
// The form is watched through the backend's own properties: from inside the launch (the fake engine looks while
// it "runs") and from a timer of the test while the form's message loop runs.
#include "launcher/launch_form.h"
#include "launcher/launcher.h"

#include "../desktop/desktop_support.h"
#include "fakes/dialogs_scripted.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

// Fontconfig keeps its caches until the process ends, and so does the offscreen platform its screens.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libqoffscreen.so\n";
}

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

// The loader of the whole test program (Qt allows one application per process), on the offscreen platform.
TWidgetLoader& Loader()
{
    static const bool offscreen = setenv("QT_QPA_PLATFORM", "offscreen", 1) == 0;
    static TWidgetLoader loader(QV_WIDGETS_LIBRARY_PATH);
    (void)offscreen;
    return loader;
}

TWidgetBackend* Backend()
{
    return Loader().Backend();
}

// An engine whose run is a test's function.
class TFakeEngine : public TLaunchEngine
{
public:
    std::function<void()> run;
    TClock::time_point ended;
    bool Compile(const std::string&) override { return true; }
    int Run() override
    {
        if (run)
            run();
        ended = TClock::now();
        return 0;
    }
};

struct TSeen {
    std::string caption;
    std::string label;
    int64_t left = 0, top = 0, width = 0, height = 0, label_left = 0, label_top = 0;
    bool visible = false;
};

TSeen Look(TWidgetBackend& backend, const TWindowedLaunchForm& form)
{
    TSeen seen;
    TWidgetValue v;
    auto get = [&](TWidgetHandle id, const char* name) { return backend.Get(id, name, v) == TWidgetStatus::kOk; };
    auto text = [&](TWidgetHandle id, const char* name) {
        return get(id, name) && std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : std::string("?");
    };
    auto number = [&](TWidgetHandle id, const char* name) {
        return get(id, name) && std::holds_alternative<int64_t>(v) ? std::get<int64_t>(v) : -1;
    };
    seen.caption = text(form.Form(), "Caption");
    seen.label = text(form.Label(), "Caption");
    seen.left = number(form.Form(), "Left");
    seen.top = number(form.Form(), "Top");
    seen.width = number(form.Form(), "Width");
    seen.height = number(form.Form(), "Height");
    seen.label_left = number(form.Label(), "Left");
    seen.label_top = number(form.Label(), "Top");
    seen.visible = get(form.Form(), "Visible") && std::get_if<bool>(&v) && std::get<bool>(v);
    return seen;
}

class WindowedLaunchFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        backend = Backend();
        if (!backend)
            GTEST_SKIP() << "the window library did not load";
    }

    // Runs lofter's sequence with mode "1" on the windowed form; `during_loop` collects what a test timer sees of
    // the form while its message loop runs. Returns the time from the end of the run to the form's close.
    TClock::duration RunLofterWith(TWindowedLaunchForm& form, std::vector<TSeen>& during_loop)
    {
        TScriptedDialogs dialogs;
        TLaunchServices services{engine, dialogs, [](const std::string&) {}};
        // A timer of the test's own looks at the form while the form's message loop runs.
        TWidgetHandle watch = backend->Create("TTimer", 0);
        backend->Set(watch, "Interval", int64_t{50});
        backend->Connect(watch, "OnTimer", true);
        int listener = Loader().Listen(
            [&](TWidgetEvent& e) {
                if (e.Object == watch && form.Form() != 0)
                    during_loop.push_back(Look(*backend, form));
                return TWidgetFlow::kContinue;
            },
            nullptr);
        created = TClock::now();
        EXPECT_EQ(RunLofter({"/opt/q/lofter", "1", "http://p/", "http://p/a"}, "/opt/q/", services, form), 0);
        TClock::duration closed_after = TClock::now() - engine.ended;
        Loader().Unlisten(listener);
        backend->Destroy(watch);
        EXPECT_EQ(form.Form(), 0u);
        return closed_after;
    }

    TWidgetBackend* backend = nullptr;
    TFakeEngine engine;
    TClock::time_point created;
};

TEST_F(WindowedLaunchFormTest, HiddenDuringTheLaunchThenShownUntilTheTimerClosesIt)
{
    TWindowedLaunchForm form(Loader());
    TSeen in_launch;
    engine.run = [&] { in_launch = Look(*backend, form); };
    std::vector<TSeen> during_loop;
    TClock::duration closed_after = RunLofterWith(form, during_loop);

    EXPECT_EQ(in_launch.caption, "転送中");
    EXPECT_EQ(in_launch.label, "転送中");
    EXPECT_EQ(in_launch.left, 203);
    EXPECT_EQ(in_launch.top, 753);
    EXPECT_EQ(in_launch.width, 186);
    EXPECT_EQ(in_launch.height, 154);
    EXPECT_EQ(in_launch.label_left, 56);
    EXPECT_EQ(in_launch.label_top, 16);
    EXPECT_FALSE(in_launch.visible);
    ASSERT_FALSE(during_loop.empty());
    EXPECT_TRUE(during_loop.back().visible);
    EXPECT_EQ(during_loop.back().caption, "転送中");
    // The timer counts from the form's creation: about a second after it, never before.
    EXPECT_GE(TClock::now() - created, 900ms);
    EXPECT_LT(closed_after, 2500ms);
}

TEST_F(WindowedLaunchFormTest, ALongLaunchClosesAtOnce)
{
    TWindowedLaunchForm form(Loader());
    engine.run = [] { std::this_thread::sleep_for(1300ms); };
    std::vector<TSeen> during_loop;
    // The tick that fell due during the launch closes the form on the loop's first turns.
    EXPECT_LT(RunLofterWith(form, during_loop), 800ms);
}

TEST_F(WindowedLaunchFormTest, ATickDuringTheLaunchOnlyHidesTheForm)
{
    TWindowedLaunchForm form(Loader());
    bool visible_after_tick = true;
    engine.run = [&] {
        // As a dialog's message loop inside the launch would: the timer's tick arrives while the form is not yet
        // the main form.
        backend->Set(form.Form(), "Visible", true);
        auto until = TClock::now() + 1200ms;
        while (TClock::now() < until)
            backend->ProcessEvents(10);
        visible_after_tick = Look(*backend, form).visible;
    };
    std::vector<TSeen> during_loop;
    RunLofterWith(form, during_loop);
    EXPECT_FALSE(visible_after_tick);
    ASSERT_FALSE(during_loop.empty());  // the message loop ran and showed the form until the next tick
    EXPECT_TRUE(during_loop.back().visible);
}

// The real program on a private X server: it shows its window and ends by itself.
TEST(LofterOnXTest, ShowsItsWindowAndEndsByItself)
{
    TXvfb x;
    if (x.Display().empty())
        GTEST_SKIP() << "Xvfb could not be started";
    TScratchDir dir;
    std::vector<std::string> env = {x.DisplayEnv(), "QT_QPA_PLATFORM", "QV_WIDGETS_LIBRARY=" QV_WIDGETS_LIBRARY_PATH,
                                    "XDG_RUNTIME_DIR=" + dir.Path()};
    for (const std::string& entry : WindowProgramSanitizerEnv(dir.Path()))
        env.push_back(entry);
    std::string window;
    std::thread lofter_run([&] {
        std::string out;
        int status = RunProgram({QV_LOFTER_PATH}, env, "", &out);
        EXPECT_EQ(status, 2) << out; // no mode: the window all the same, then the usage on standard error
    });
    // While it runs, its window is on the display under its caption.
    auto deadline = TClock::now() + 20s;
    while (window.empty() && TClock::now() < deadline) {
        RunProgram({"xdotool", "search", "--name", "転送中"}, {x.DisplayEnv()}, "", &window);
        std::this_thread::sleep_for(20ms);
    }
    lofter_run.join();
    EXPECT_FALSE(window.empty());
}

// A display but no window library: the launch goes on without a window, as with no display at all. An unknown
// mode ends with status 2 (the usage on standard error); --help shows the usage and ends at once.
TEST(LofterOnXTest, WithoutTheWindowLibraryItEndsWithoutAWindow)
{
    TXvfb x;
    if (x.Display().empty())
        GTEST_SKIP() << "Xvfb could not be started";
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {{{"0"}, 2}, {{"11"}, 2}, {{"--help"}, 0}, {{"-h"}, 0}};
    for (const Case& c : cases) {
        std::vector<std::string> argv{QV_LOFTER_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string out;
        EXPECT_EQ(RunProgram(argv, {x.DisplayEnv(), "QT_QPA_PLATFORM", "QV_WIDGETS_LIBRARY=/nonexistent/libqv_qt.so"},
                             "", &out),
                  c.status)
            << c.args[0] << ": " << out;
        if (c.status == 0)
            EXPECT_EQ(out.rfind("usage: lofter MODE [PAGE [TARGET [TARGET-TAIL]]]\n", 0), 0u) << c.args[0] << ": " << out;
        else
            EXPECT_EQ(out, "") << c.args[0];
    }
}

}  // namespace
