// launcher.cpp - what lofter does while its window is being created.
#include "launcher/launcher.h"

#include "launcher/launch_form.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Kept in UTF-8 here; CommentCaption and CommentPrompt convert them to engine strings (CP932)
// once, on first use.
constexpr char kCommentCaptionUtf8[] = "コメント入力";
constexpr char kCommentPromptUtf8[] = "コメントを入力してください";

// Printed to standard output by --help, and to standard error by RunLofter when argument 1 names
// no mode.
constexpr const char* kUsage =
    "usage: lofter MODE [PAGE [TARGET [TARGET-TAIL]]]\n"
    "\n"
    "Hands web addresses to a download manager: aria2, reached over its remote-call interface on this\n"
    "machine. lofter starts its own aria2c (Debian package \"aria2\") the first time and records it in\n"
    "$XDG_CONFIG_HOME/quarvel/aria2.conf (~/.config/quarvel/aria2.conf); downloads go to\n"
    "$XDG_DOWNLOAD_DIR, else the desktop's download folder, else ~/Downloads. To use an aria2 of your\n"
    "own, write address=, port= and secret= lines into that file (and managed=false).\n"
    "\n"
    "PAGE is the address of the page you are on: the referrer, and the base of relative links.\n"
    "TARGET is an address, or the path of a saved copy of the page; a TARGET split at a space by the\n"
    "caller comes back whole from TARGET and TARGET-TAIL.\n"
    "\n"
    "modes:\n"
    "  1, 4, 9, 10   download TARGET (with the manager's flag 0, 1, 2 or 3)\n"
    "  2             download every href link of the saved page TARGET, with PAGE as referrer\n"
    "  5             the same for href and src links\n"
    "  6             import the href links of the saved page TARGET\n"
    "  1002          the links of the saved page TARGET, the second download manager's way\n"
    "  3             the clipboard's text: a list of lines, or one address\n"
    "  13            the addresses among the clipboard's words (ftp://, http://, https://, and those\n"
    "                missing their first letter)\n"
    "  16            as 13, with numeric ranges [1-10] written out\n"
    "  14, 15        every clipboard word as an http:// (14) or ftp:// (15) address\n"
    "  7             download TARGET with a comment you type\n"
    "  8             queue TARGET with PAGE as referrer and a comment you type\n"
    "  1000, 1001    write lofter.vbs beside lofter with the links of the saved page TARGET for\n"
    "                another download manager, and open it\n"
    "\n"
    "Errors go to standard error, one line each. The exit status is 0 when the addresses were handed\n"
    "over, 1 when something failed, 2 for a missing or unknown MODE.\n";

// Why the saved page at `path` (an engine string) cannot be read, or empty when it can.
std::string UnreadablePage(const std::string& path)
{
    // The path arrives as an engine string and is converted to UTF-8 for the file system;
    // O_CLOEXEC keeps the descriptor out of any child process that execs.
    std::string name = Cp932ToUtf8(path);
    int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    // Opening a directory read-only succeeds, so fstat tells the two apart; when fstat itself
    // fails, the page counts as readable.
    struct stat info {};
    bool directory = fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
    close(fd);
    // Launch takes an empty result to mean readable.
    return directory ? std::strerror(EISDIR) : std::string();
}

}  // namespace

const char* LofterUsage() { return kUsage; }

int LaunchStatus(const TLaunchReport& report)
{
    // A missing mode wins over failure; a cancelled prompt leaves failed false and so gives 0.
    if (!report.mode)
        return 2;
    return report.failed ? 1 : 0;
}

const std::string& CommentCaption()
{
    // A function-local static: converted on the first call only, and the returned reference stays
    // valid for the rest of the program.
    static const std::string caption = Utf8ToCp932(kCommentCaptionUtf8);
    return caption;
}

const std::string& CommentPrompt()
{
    static const std::string prompt = Utf8ToCp932(kCommentPromptUtf8);
    return prompt;
}

std::string EngineErrorLine(const std::string& report)
{
    std::string line = "lofter: ";
    // Works on the UTF-8 bytes, whose multi-byte sequences never contain CR or LF. Each run of
    // line breaks becomes one space: "a\r\nb" gives "lofter: a b\n", because the LF finds a space
    // already there.
    for (char c : Cp932ToUtf8(report)) {
        if (c == '\r' || c == '\n') {
            if (line.back() != ' ')
                line.push_back(' ');
        } else {
            line.push_back(c);
        }
    }
    // Trailing spaces go, and the ':' of the prefix stops the loop, so an empty report gives
    // "lofter:\n".
    while (line.back() == ' ')
        line.pop_back();
    line.push_back('\n');
    return line;
}

TLaunchReport Launch(const TLaunchValues& values, TLaunchServices& services)
{
    TLaunchReport report;
    // An unknown mode returns at once with mode null, which LaunchStatus turns into 2.
    report.mode = FindLaunchMode(values.mode);
    if (report.mode == nullptr)
        return report;

    TScriptValues script_values{values.page, values.target, std::string(), values.exe_folder};
    // The dialog is shown only for modes that ask for it; a cancel returns before assembling, so
    // nothing is compiled or opened and failed stays false.
    if (report.mode->asks_comment &&
        !services.dialogs.InputQuery(CommentCaption(), CommentPrompt(), script_values.comment)) {
        report.cancelled = true;
        return report;
    }

    // An unreadable page is only reported here; the script is still assembled and run, and the
    // flag makes the launch fail at the end.
    if (report.mode->reads_page) {
        std::string why = UnreadablePage(values.target);
        if (!why.empty()) {
            report.unreadable_page = true;
            std::string line = "lofter: cannot read the saved page \"" + Cp932ToUtf8(values.target) + "\": " + why +
                               " (mode " + values.mode + " takes the path of a saved page as its third argument)\n";
            std::fputs(line.c_str(), stderr);
        }
    }

    const std::string script = report.mode->assemble(script_values);
    // The script runs only after a successful compile; Reported is read after Run, so run-time
    // errors also count as failure.
    report.compiled = services.engine.Compile(script);
    if (report.compiled) {
        services.engine.Run();
        report.ran = true;
    }
    report.failed = report.unreadable_page || !report.compiled || services.engine.Reported();
    // lofter.vbs is opened even when compiling failed; an empty opener skips it.
    if (report.mode->opens_vbs && services.open_document) {
        services.open_document(values.vbs_path);
        report.opened_vbs = true;
    }
    return report;
}

int RunLofter(const std::vector<std::string>& args, const std::string& exe_folder, TLaunchServices& services,
              TLaunchForm& form)
{
    // Launch runs between Created and CloseRequested, so the whole hand-over happens before the
    // form's loop starts.
    form.Created();
    TLaunchReport report = Launch(ReadCommandLine(args, exe_folder), services);
    if (!report.mode)
        std::fputs(kUsage, stderr);
    form.CloseRequested();
    int status = form.RunUntilClosed();
    // A nonzero status from the form's loop takes precedence over the launch's.
    return status != 0 ? status : LaunchStatus(report);
}
