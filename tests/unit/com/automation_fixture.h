// automation_fixture.h - an engine component whose automation registry knows a recording server.
#pragma once

#include <string>
#include <vector>

#include "automation/registry.h"
#include "automation/servers/recording_server.h"
#include "component/component.h"

// Runs scripts on a component that creates `Test.Recorder` (and any other ProgIDs given) as one shared recording
// server, and keeps what the scripts print and the errors they report.
class TAutomationFixture
{
public:
    explicit TAutomationFixture(const std::vector<std::string>& prog_ids = {"Test.Recorder"})
        : server(new TRecordingServer)
    {
        for (const std::string& prog_id : prog_ids)
            registry.Register(prog_id, [this](TJRef<IAutoDispatch>& object) {
                object = server.Get();
                return HR::kOk;
            });
        qvs.Services().Automation = &registry;
        qvs.SetOnStdout([this](TQuarvel&, const std::string& text) { out += text; });
        qvs.SetOnError([this](TQuarvel&, int, const std::string& message) { errors.push_back(message); });
    }

    // Prints its arguments on one line, separated by spaces (println writes each argument on a line of its own).
    static constexpr const char* kShow =
        "function show() { var s = ''; for (var i = 0; i < arguments.length; i++) s = s + (i ? ' ' : '') + arguments[i];"
        " println(s); } ";

    ~TAutomationFixture()
    {
        qvs.Clear();
        server->ClearCalls();
    }
    // A fresh server behind the same ProgIDs.
    void NewServer()
    {
        server->ClearCalls();
        server = TJRef<TRecordingServer>(new TRecordingServer);
    }

    // Compiles and runs (after the show function, on the same line); gives the printed text.
    std::string Run(const std::string& script)
    {
        out.clear();
        errors.clear();
        if (qvs.Compile(kShow + script))
            qvs.Run();
        return out;
    }
    std::string Error() const { return errors.empty() ? std::string() : errors.front(); }

    TAutomationRegistry registry;
    TJRef<TRecordingServer> server;
    TQVS qvs;
    std::string out;
    std::vector<std::string> errors;
};
