// launcher.h - what lofter does while its window is being created: pick the mode, assemble, compile, run, open.
//
// The launcher reaches everything outside itself through TLaunchServices: the engine component that compiles and
// runs the script, the dialogs that ask for a comment, and the desktop opener for lofter.vbs. The program passes the
// real ones; tests pass fakes, so no test starts a desktop program or reads a terminal.
#pragma once

#include "launcher/command_line.h"
#include "launcher/launch_script.h"

#include <functional>
#include <string>
#include <vector>

class TDialogs;
class TLaunchForm;

// The part of the engine component the launcher drives.
class TLaunchEngine
{
public:
    virtual ~TLaunchEngine() = default;
    virtual bool Compile(const std::string& source) = 0;
    virtual int Run() = 0;
    // Whether the engine reported an error (of compiling or running) since the last Compile began.
    virtual bool Reported() const { return false; }
};

// Asks the desktop to "open" a document; whatever happens is ignored.
using TDocumentOpener = std::function<void(const std::string& path)>;

struct TLaunchServices {
    TLaunchEngine& engine;
    TDialogs& dialogs;
    TDocumentOpener open_document;
};

// What one launch did, for the program's own use and for tests.
struct TLaunchReport {
    const TLaunchMode* mode = nullptr;  // nullptr: argument 1 names no mode
    bool cancelled = false;             // the comment prompt was cancelled; nothing was compiled
    bool compiled = false;
    bool ran = false;
    bool opened_vbs = false;
    bool unreadable_page = false;       // the mode reads a saved page that cannot be read (the mode still ran)
    bool failed = false;                // the page could not be read, or the engine reported an error
};

// What `lofter --help` shows, and standard error when no mode or an unknown one is given.
const char* LofterUsage();

// The exit status of a launch: 2 when argument 1 names no mode, 1 when it failed, 0 otherwise (a cancelled comment
// prompt included).
int LaunchStatus(const TLaunchReport& report);

// The caption and prompt of the comment dialog, as engine strings.
const std::string& CommentCaption();
const std::string& CommentPrompt();

// The line lofter writes on standard error for one error report of its engine (a compile error, or a run-time
// error such as a download manager that cannot be reached): "lofter: ", the report in UTF-8 with each line break
// as one space, and a line feed. The window shows no errors, so this line is what a terminal sees of a failed
// hand-over.
std::string EngineErrorLine(const std::string& report);

// Runs the mode named by values.mode: asks for the comment where the mode wants one, assembles the script, compiles
// it, runs it only when it compiled, and for the VBScript modes then opens lofter.vbs whether or not it ran. A mode
// that reads a saved page says on standard error when the page cannot be read, and runs all the same.
TLaunchReport Launch(const TLaunchValues& values, TLaunchServices& services);

// The whole program: the form is created, the launch runs inside its creation and then asks it to close, and the
// form's message loop runs until its timer ends the program. Without a known mode the usage goes to standard
// error. Returns the program's exit status: the form's when that is not 0, else LaunchStatus.
int RunLofter(const std::vector<std::string>& args, const std::string& exe_folder, TLaunchServices& services,
              TLaunchForm& form);
