// main.cpp - lofter: turns its command line into a script for the download managers and runs it.
#include "automation/registry.h"
#include "automation/servers/download_manager.h"
#include "component/component.h"
#include "launcher/launch_form.h"
#include "launcher/launcher.h"
#include "platform/dialogs.h"
#include "platform/system.h"
#include "platform/widgets.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// The form's engine component. Its errors are not shown in a window; each is one line on standard error, so a
// failed hand-over is never silent in a terminal. Its scripts' dialogs are the launcher's.
class TComponentEngine : public TLaunchEngine
{
public:
    explicit TComponentEngine(TDialogs& dialogs)
    {
        m_QVS1.Services().Dialogs = &dialogs;
        // The download managers the scripts create are handed to aria2.
        RegisterDownloadManagers(m_Servers, TAria2Setup::FromEnvironment());
        m_QVS1.Services().Automation = &m_Servers;
        m_QVS1.SetOnError([this](TQuarvel&, int, const std::string& report) {
            m_Reported = true;
            std::fputs(EngineErrorLine(report).c_str(), stderr);
        });
    }
    bool Compile(const std::string& source) override
    {
        m_Reported = false;
        return m_QVS1.Compile(source);
    }
    int Run() override { return m_QVS1.Run(); }
    bool Reported() const override { return m_Reported; }

private:
    bool m_Reported = false;
    TAutomationRegistry m_Servers; // outlives the component that uses it
    TQVS m_QVS1;
};

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv, argv + argc);
    if (args.size() == 2 && (args[1] == "--help" || args[1] == "-h")) {
        std::fputs(LofterUsage(), stdout);
        return 0;
    }

    // Dialogs in windows when there is a display, on the terminal otherwise; they outlive the engine using them.
    TWidgetLoader windows;
    TConsoleDialogs terminal;
    TWindowedDialogs dialogs(windows, terminal);
    // The window carries the engine component, so it is made first: the "転送中" window when the window backend is
    // there, none otherwise.
    THeadlessLaunchForm no_window;
    std::unique_ptr<TWindowedLaunchForm> window;
    if (windows.Backend())
        window = std::make_unique<TWindowedLaunchForm>(windows);
    TLaunchForm& form = window ? static_cast<TLaunchForm&>(*window) : no_window;
    TComponentEngine engine(dialogs);
    TLaunchServices services{engine, dialogs, [](const std::string& path) { OpenDocument(path); }};
    return RunLofter(args, ExecutableFolder(), services, form);
}
