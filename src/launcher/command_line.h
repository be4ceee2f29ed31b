// command_line.h - the values lofter takes from its command line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// What the launcher works from. The texts that reach the script (page, target, exe folder) are engine strings
// (CP932); the mode is kept byte for byte, since it is only ever compared.
struct TLaunchValues {
    std::string mode;        // argument 1, "" when missing
    std::string page;        // argument 2, "" when missing: the page the user is on
    std::string target;      // arguments 3 and 4, see ReadCommandLine: an address or a saved page's path
    std::string exe_folder;  // the program's folder with its trailing "/", as the scripts see it
    std::string vbs_path;    // lofter.vbs in the program's folder, as the operating system names it
};

constexpr char kVbsFileName[] = "lofter.vbs";

// Converts one command-line argument to an engine string: UTF-8 becomes CP932, other bytes pass unchanged.
std::string ArgumentToEngine(std::string_view argument);

// Reads the launcher's values from `args` (argument 0 is the program) and the program's folder. The target is
// argument 3 when there are exactly 3 arguments after the program, arguments 3 and 4 joined by one space when there
// are exactly 4, and empty otherwise.
TLaunchValues ReadCommandLine(const std::vector<std::string>& args, std::string exe_folder);
