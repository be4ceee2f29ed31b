// host_services.cpp - the defaults of the host services: the terminal's dialogs, the default caption, sleeping.
#include "core/host_services.h"

#include <chrono>
#include <thread>

#include "core/base_engine.h"
#include "platform/dialogs.h"

namespace {

constexpr const char* kDefaultApplicationTitle = "qvs";

} // namespace

TDialogs& ServiceDialogs(const THostServices& services)
{
    // One terminal dialog object serves every services set that gives no Dialogs; being a
    // function-local static, the reference returned stays valid after the call.
    static TConsoleDialogs console;
    return services.Dialogs ? *services.Dialogs : console;
}

TDialogs& ServiceDialogs(const TJBaseEngine* engine)
{
    // A default set, its Dialogs null, stands in for a missing engine, so a null engine ends at
    // the terminal's dialogs.
    static const THostServices none;
    return ServiceDialogs(engine ? engine->Services() : none);
}

std::string ServiceTitle(const TJBaseEngine* engine)
{
    const std::string* title = engine ? &engine->Services().ApplicationTitle : nullptr;
    return title && !title->empty() ? *title : std::string(kDefaultApplicationTitle);
}

void ServiceSleep(const TJBaseEngine* engine, int32_t ms)
{
    // Zero and negative waits return before any handler runs, which is why a Sleep handler only
    // ever receives 1 or more.
    if (ms <= 0)
        return;
    const auto* sleep = engine ? &engine->Services().Sleep : nullptr;
    if (sleep && *sleep)
        (*sleep)(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
