// process.h - starting programs without waiting for them.
//
// A program is started from an argument vector with posix_spawnp (searched on PATH when its name has no "/"),
// never through a shell. It inherits the standard streams and the environment. The caller does not wait for it;
// children that have ended are reaped at each later start and never pile up as zombies while a long script keeps
// starting programs.
#pragma once

#include <string>
#include <vector>

// Starts argv[0] with the arguments (UTF-8), in the folder dir when it is not empty. True when the program was
// started: a missing or unexecutable program, or a folder that does not exist, gives false.
bool StartProcess(const std::vector<std::string>& argv, const std::string& dir = std::string());
