// temp_file_posix.cpp - unique temporary files through mkstemp.
#include "platform/temp_file.h"

#include <cstdlib>
#include <unistd.h>

std::string CreateTempFile(const std::string& prefix)
{
    const char* dir = std::getenv("TMPDIR");
    std::string path = (dir && *dir ? std::string(dir) : std::string("/tmp")) + "/" + prefix + "XXXXXX";
    // A NUL inside the prefix would make the C call see a shorter path than the one returned, so
    // such names are refused.
    if (path.find('\0') != std::string::npos)
        return "";
    // mkstemp replaces the six X in place, through the writable data(), and creates the file
    // exclusively, readable and writable by the owner only. Only the name is kept; the descriptor
    // is closed at once.
    int fd = mkstemp(path.data());
    if (fd < 0)
        return "";
    close(fd);
    return path;
}

std::string CreateTempFolder(const std::string& prefix)
{
    const char* dir = std::getenv("TMPDIR");
    std::string path = (dir && *dir ? std::string(dir) : std::string("/tmp")) + "/" + prefix + "XXXXXX";
    // mkdtemp likewise fills in the X and creates the folder with mode 0700.
    if (path.find('\0') != std::string::npos || !mkdtemp(path.data()))
        return "";
    return path;
}
