// system.h - small operating-system services: tick counts, program and working folders, opening documents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Milliseconds of a monotonic clock, modulo 2^32: the difference of two readings (unsigned) is the elapsed time
// even across the wrap-around.
uint32_t TickCount();

// The folder of the running executable, with its trailing "/".
std::string ExecutableFolder();

// The running executable's file name without folder and extension ("qvs"); empty when it cannot be found.
std::string ExecutableTitle();

// The full path of the running executable.
std::string ExecutablePath();
// The process's command-line arguments as it was started, argument 0 first.
std::vector<std::string> ProcessArguments();
// The current working folder, without a trailing "/".
std::string CurrentFolder();

// True when a file or folder exists at the path.
bool PathExists(const std::string& path);

// Asks the desktop to open a document or address ("open" verb) without waiting and without a shell.
// Returns false when the opener could not be started; callers that do not care ignore it.
bool OpenDocument(const std::string& path);

// Asks the system to back a large buffer with huge pages where it can, so that the first touch of fresh memory
// maps 2 MB at a time instead of 4 KB: on texts of many megabytes, those page faults cost more than the work done
// on the text. A hint only: buffers under a few megabytes, and systems without the feature, are left alone.
void AdviseLargeBuffer(void* data, size_t size);
