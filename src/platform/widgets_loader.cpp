// widgets_loader.cpp - finds and opens the window backend library the first time a window is asked for.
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

}  // namespace

bool WindowSystemAvailable()
{
    for (const char* name : kDisplayVariables)
        if (IsSet(name))
            return true;
    return false;
}

TWidgetLoader::TWidgetLoader(std::string library_path) : m_LibraryPath(std::move(library_path)) {}

TWidgetLoader::~TWidgetLoader() = default;

TWidgetBackend* TWidgetLoader::Backend()
{
    if (m_Tried)
        return m_Backend.get();
    if (!WindowSystemAvailable())
        return nullptr;  // asked again next time: a display may be given later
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
        if (m_Backend)
            return m_Backend.get();
        why = path + " does not fit this program";
        CloseDynamicLibrary(library);
    }
    std::fprintf(stderr, "note: no windows (%s: %s); dialogs use the terminal\n", kWidgetLibraryName, why.c_str());
    return nullptr;
}
