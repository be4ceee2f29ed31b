// widgets_loader.cpp - finds and opens the window backend library the first time a window is asked for, and passes
// the backend's events on to its listeners.
#include "platform/widgets.h"

#include <cstdio>
#include <cstdlib>

#include "platform/dynlib.h"
#include "platform/system.h"

namespace {

constexpr char kLibraryVariable[] = "QV_WIDGETS_LIBRARY";
constexpr const char* kDisplayVariables[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

using TFactory = TWidgetBackend* (*)(int interface_version);

bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

// The places to look, in order: the path given; else the environment's; else beside the executable, then where
// the build put it.
std::vector<std::string> Candidates(const std::string& given)
{
    if (!given.empty())
        return {given};
    if (IsSet(kLibraryVariable))
        return {std::getenv(kLibraryVariable)};
    std::vector<std::string> found = {ExecutableFolder() + kWidgetLibraryName};
#ifdef QV_WIDGETS_LIBRARY_PATH
    if (found.front() != QV_WIDGETS_LIBRARY_PATH)
        found.push_back(QV_WIDGETS_LIBRARY_PATH);
#endif
    return found;
}

// What the library's refusal means: no display it could reach, named.
std::string NoDisplay()
{
    const char* display = std::getenv("DISPLAY");
    if (display && *display)
        return std::string("cannot open display \"") + display + "\"";
    return "no display";
}

}  // namespace

bool WindowSystemAvailable()
{
    for (const char* name : kDisplayVariables)
        if (IsSet(name))
            return true;
    return false;
}

TWidgetLoader::TWidgetLoader(std::string library_path) : m_LibraryPath(std::move(library_path)) {}

TWidgetLoader::~TWidgetLoader()
{
    if (m_Backend) {
        m_Backend->SetEventSink(nullptr);
        m_Backend->SetDestroyedSink(nullptr);
    }
}

TWidgetBackend* TWidgetLoader::Backend()
{
    if (m_Tried)
        return m_Backend.get();
    if (!WindowSystemAvailable()) {
        m_Failure = "no display (DISPLAY is not set)";
        return nullptr;  // asked again next time: a display may be given later
    }
    m_Tried = true;

    // The library stays loaded for the rest of the process: the toolkit keeps state that outlives any backend.
    std::string why = "not found";
    for (const std::string& path : Candidates(m_LibraryPath)) {
        TDynamicLibrary library = OpenDynamicLibrary(path);
        if (!library) {
            if (PathExists(path))
                why = LastDynamicLibraryError();
            continue;
        }
        auto factory = reinterpret_cast<TFactory>(FindDynamicSymbol(library, kWidgetFactorySymbol));
        m_Backend.reset(factory ? factory(kWidgetInterfaceVersion) : nullptr);
        if (m_Backend) {
            m_Backend->SetEventSink([this](TWidgetEvent& event) { return Dispatch(event); });
            m_Backend->SetDestroyedSink([this](TWidgetHandle handle) { Destroyed(handle); });
            return m_Backend.get();
        }
        why = factory ? NoDisplay() : path + " does not fit this program";
        CloseDynamicLibrary(library);
    }
    m_Failure = why;
    std::fprintf(stderr, "note: no windows (%s: %s); dialogs use the terminal\n", kWidgetLibraryName, why.c_str());
    return nullptr;
}

int TWidgetLoader::Listen(TWidgetEventSink events, TWidgetDestroyedSink destroyed)
{
    m_Listeners.push_back({m_NextListener, std::move(events), std::move(destroyed)});
    return m_NextListener++;
}

void TWidgetLoader::Unlisten(int id)
{
    std::erase_if(m_Listeners, [id](const TListener& listener) { return listener.Id == id; });
}

TWidgetFlow TWidgetLoader::Dispatch(TWidgetEvent& event)
{
    TWidgetFlow flow = TWidgetFlow::kContinue;
    // A listener may stop listening from inside its handler: the list is walked by id.
    std::vector<int> ids;
    for (const TListener& listener : m_Listeners)
        ids.push_back(listener.Id);
    for (int id : ids) {
        for (TListener& listener : m_Listeners) {
            if (listener.Id != id || !listener.Events)
                continue;
            TWidgetEventSink sink = listener.Events;  // kept while it runs
            if (sink(event) == TWidgetFlow::kUnwind)
                flow = TWidgetFlow::kUnwind;
            break;
        }
    }
    return flow;
}

void TWidgetLoader::Destroyed(TWidgetHandle handle)
{
    std::vector<TWidgetDestroyedSink> sinks;
    for (const TListener& listener : m_Listeners)
        if (listener.Destroyed)
            sinks.push_back(listener.Destroyed);
    for (const TWidgetDestroyedSink& sink : sinks)
        sink(handle);
}
