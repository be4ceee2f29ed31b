// win32_object.cpp - the script class "Win32".
#include "host/win32_object.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>


#include "core/args.h"
#include "core/base_engine.h"
#include "core/errors.h"
#include "core/host_services.h"
#include "platform/codepage.h"
#include "platform/process.h"
#include "platform/system.h"
#include "util/command_split.h"

namespace {

constexpr const char* kWin32Error = "EWin32Error";
constexpr const char* kWinExecError = "WinExec error";
constexpr const char* kShellExecuteError = "shellExecute error";

constexpr TJMethodEntry<TJWin32Object> kWin32Methods[] = {
    {"sleep", &TJWin32Object::M_sleep},
    {"WinExec", &TJWin32Object::M_WinExec},
    {"winExec", &TJWin32Object::M_WinExec},
    {"shellExecute", &TJWin32Object::M_shellExecute},
    {"getTickCount", &TJWin32Object::M_getTickCount},
};

// Converts each piece from CP932 to UTF-8 for the OS, keeping their order.
std::vector<std::string> ToOs(const std::vector<std::string>& args)
{
    std::vector<std::string> out;
    for (const std::string& arg : args)
        out.push_back(Cp932ToUtf8(arg));
    return out;
}

// "http://...", "mailto:...": a name with a scheme is an address, not a file (a one-letter scheme would be a
// drive letter, which has no meaning here).
bool HasScheme(const std::string& name)
{
    size_t colon = name.find(':');
    if (colon == std::string::npos || colon < 2)
        return false;
    for (size_t i = 0; i < colon; ++i) {
        char c = name[i];
        // The first character must be a letter; later ones may also be digits, '+', '-' or '.'.
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (i > 0 && ((c >= '0' && c <= '9') || c == '+' ||
                                                                                   c == '-' || c == '.'));
        if (!ok)
            return false;
    }
    return true;
}

// The file as seen from the working folder.
std::string Resolve(const std::string& file, const std::string& dir)
{
    // An empty or absolute file, or no folder, is returned unchanged. Otherwise the two are joined
    // with one '/': "a.txt" in "/tmp" gives "/tmp/a.txt".
    if (file.empty() || file[0] == '/' || dir.empty())
        return file;
    return dir + (dir.back() == '/' ? "" : "/") + file;
}

bool IsExecutableFile(const std::string& path)
{
    struct stat st {};
    // Must be a regular file the process may execute; a folder with its x bit set does not count.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Compares the ASCII-lowercased text with word, so word itself must be lowercase.
bool Lower(const std::string& text, const char* word)
{
    std::string lowered;
    for (char c : text)
        lowered += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return lowered == word;
}

} // namespace

TJWin32Object::TJWin32Object(TJBaseEngine* engine) : TJObject(engine) { SetScriptClassName("Win32"); }

const TJMethodTable* TJWin32Object::MethodTable() const
{
    static const TJMethodTable table(kWin32Methods, TJObject::MethodTable());
    return &table;
}

void TJWin32Object::M_sleep(TJValueList* args, TJValue& result)
{
    // The time defaults to 0 when no argument is given; a negative time raises ERangeError.
    int32_t ms = ArgInt(args, 0, 0);
    if (ms < 0)
        throw ERangeError();
    // Zero yields the processor instead of sleeping.
    if (ms == 0)
        sched_yield();
    else
        ServiceSleep(Engine(), ms);
    result.SetObject(this);
}

void TJWin32Object::M_WinExec(TJValueList* args, TJValue& result)
{
    if (!HasArg(args, 0))
        RaiseScriptError(kWin32Error, kWinExecError);
    // The first piece of the split is the program; the pieces are converted to UTF-8 after
    // splitting.
    std::vector<std::string> argv = ToOs(SplitWindowsCommandLine(ArgString(args, 0)));
    result.SetBool(StartProcess(argv));
}

void TJWin32Object::M_shellExecute(TJValueList* args, TJValue& result)
{
    if (ArgCount(args) < 2)
        RaiseScriptError(kWin32Error, kShellExecuteError);
    std::string verb = ArgString(args, 0);
    // The file and the folder are converted for the OS here. The verb stays CP932 for ASCII
    // comparison, and the parameters are converted later by ToOs.
    std::string file = Cp932ToUtf8(ArgString(args, 1));
    std::string params = ArgString(args, 2);
    std::string dir = Cp932ToUtf8(ArgString(args, 3));

    bool address = HasScheme(file);
    std::string path = Resolve(file, dir);
    // An address need not exist on disk, but a file must exist once resolved against the folder.
    if (file.empty() || (!address && !PathExists(path))) {
        result.SetBool(false);
        return;
    }
    std::vector<std::string> argv;
    if (verb.empty() || Lower(verb, "open")) {
        if (!address && IsExecutableFile(path)) {
            argv.push_back(path);
            // "x " gives the split a program name, so the first parameter is not taken as one. For
            // example, "-a b" splits to ["x","-a","b"], and after erasing index 1 argv is
            // [path,"-a","b"].
            for (const std::string& param : ToOs(SplitWindowsCommandLine("x " + params)))
                argv.push_back(param);
            argv.erase(argv.begin() + 1); // the placeholder program of the split
        } else {
            argv = {"xdg-open", file};
        }
    } else if (Lower(verb, "explore") || Lower(verb, "edit")) {
        argv = {"xdg-open", file};
    } else if (Lower(verb, "print") && !address) {
        // Printing applies only to files, never to addresses.
        argv = {"lp", file};
    } else {
        result.SetBool(false);
        return;
    }
    // The result says whether the start succeeded, with the folder as its working folder; the
    // program is not waited for.
    result.SetBool(StartProcess(argv, dir));
}

void TJWin32Object::M_getTickCount(TJValueList*, TJValue& result)
{
    // Only the tick count's low 32 bits are kept, as a signed value.
    result.SetInteger(static_cast<int32_t>(TickCount()));
}
