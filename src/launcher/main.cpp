// main.cpp - lofter: turns its command line into a script for the download managers and runs it.
#include "automation/registry.h"
#include "automation/servers/download_manager.h"
#include "engine/component.h"
#include "launcher/launch_form.h"
#include "launcher/launcher.h"
#include "platform/dialogs.h"
#include "platform/system.h"

#include <string>
#include <vector>

namespace {

// The form's engine component, with no event handlers: errors are not shown.
class TComponentEngine : public TLaunchEngine
{
public:
    // The download managers the scripts create are handed to aria2.
    TComponentEngine()
    {
        RegisterDownloadManagers(m_Servers, TAria2Setup::FromEnvironment());
        m_QVS1.Services().Automation = &m_Servers;
    }
    bool Compile(const std::string& source) override { return m_QVS1.Compile(source); }
    int Run() override { return m_QVS1.Run(); }

private:
    TAutomationRegistry m_Servers; // outlives the component that uses it
    TQVS m_QVS1;
};

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv, argv + argc);

    // The window carries the engine component, so it is made first.
    THeadlessLaunchForm form;
    TComponentEngine engine;
    TConsoleDialogs dialogs;
    TLaunchServices services{engine, dialogs, [](const std::string& path) { OpenDocument(path); }};
    return RunLofter(args, ExecutableFolder(), services, form);
}
