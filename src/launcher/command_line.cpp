// command_line.cpp - the values lofter takes from its command line.
#include "launcher/command_line.h"

#include "platform/codepage.h"

std::string ArgumentToEngine(std::string_view argument)
{
    // Valid UTF-8 is converted to CP932; other bytes are kept as they are.
    return IsValidUtf8(argument) ? Utf8ToCp932(argument) : std::string(argument);
}

TLaunchValues ReadCommandLine(const std::vector<std::string>& args, std::string exe_folder)
{
    auto argument = [&args](size_t i) { return i < args.size() ? args[i] : std::string(); };
    // The number of arguments after the program; an empty list gives 0.
    const size_t count = args.empty() ? 0 : args.size() - 1;

    TLaunchValues values;
    values.mode = argument(1);
    values.page = ArgumentToEngine(argument(2));
    // A target is set only for exactly 3 or 4 arguments; any other count leaves it empty.
    if (count == 3)
        values.target = ArgumentToEngine(argument(3));
    else if (count == 4)
        values.target = ArgumentToEngine(argument(3)) + " " + ArgumentToEngine(argument(4));

    if (!exe_folder.empty() && exe_folder.back() != '/')
        exe_folder.push_back('/');
    values.exe_folder = ArgumentToEngine(exe_folder);
    // Built from the folder before conversion, so the path keeps the OS's bytes while exe_folder
    // holds the engine form.
    values.vbs_path = exe_folder + kVbsFileName;
    return values;
}
