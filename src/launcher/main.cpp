// main.cpp - lofter: turns its command line into a script for the download managers and runs it.
#include "engine/component.h"
#include "launcher/launch_form.h"
#include "launcher/launcher.h"
#include "platform/dialogs.h"
#include "platform/system.h"
#include "platform/widgets.h"

#include <string>
#include <vector>

namespace {

// The form's engine component, with no event handlers: errors are not shown.
class TComponentEngine : public TLaunchEngine
{
public:
    bool Compile(const std::string& source) override { return m_QVS1.Compile(source); }
    int Run() override { return m_QVS1.Run(); }

private:
    TQVS m_QVS1;
};

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv, argv + argc);

    // The window carries the engine component, so it is made first.
    THeadlessLaunchForm form;
    TComponentEngine engine;
    // Dialogs in windows when there is a display, on the terminal otherwise.
    TWidgetLoader windows;
    TConsoleDialogs terminal;
    TWindowedDialogs dialogs(windows, terminal);
    TLaunchServices services{engine, dialogs, [](const std::string& path) { OpenDocument(path); }};
    return RunLofter(args, ExecutableFolder(), services, form);
}
