// system.h - small operating-system services: tick counts, program and working folders, opening documents.
#pragma once

#include <cstdint>
#include <string>

// Milliseconds of a monotonic clock, modulo 2^32: the difference of two readings (unsigned) is the elapsed time
// even across the wrap-around.
uint32_t TickCount();

// The folder of the running executable, with its trailing "/".
std::string ExecutableFolder();

// The current working folder, without a trailing "/".
std::string CurrentFolder();

// True when a file or folder exists at the path.
bool PathExists(const std::string& path);

// Asks the desktop to open a document or address ("open" verb) without waiting and without a shell.
// Returns false when the opener could not be started; callers that do not care ignore it.
bool OpenDocument(const std::string& path);
