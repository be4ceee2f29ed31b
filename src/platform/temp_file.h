// temp_file.h - new files with unique names in the system's temporary folder.
#pragma once

#include <string>

// Creates a new, empty file in $TMPDIR (else /tmp) whose name starts with prefix and returns its path (UTF-8);
// "" when no file could be created. The name is never one that existed before the call.
std::string CreateTempFile(const std::string& prefix);
// Creates a new folder, private to the user (0700), in $TMPDIR (else /tmp) whose name starts with prefix and
// returns its path (UTF-8); "" when none could be created.
std::string CreateTempFolder(const std::string& prefix);
