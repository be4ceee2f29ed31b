// whole_file_posix.cpp - whole-file reads and writes with POSIX calls.
#include "platform/whole_file.h"

#include "platform/replace_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace {

// Closes the descriptor at the end of a scope unless the caller closed it (and checked the result) itself.
class TFileDescriptor
{
public:
    explicit TFileDescriptor(int fd) : m_Fd(fd) {}
    ~TFileDescriptor()
    {
        if (m_Fd >= 0)
            ::close(m_Fd);
    }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    int Get() const { return m_Fd; }
    bool Close()
    {
        int fd = m_Fd;
        m_Fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_Fd;
};

} // namespace

bool ReadWholeFile(const std::string& path, std::string& content)
{
    if (path.find('\0') != std::string::npos) // the OS would see only the part before it
        return false;
    TFileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0)
        return false;
    struct stat info;
    if (::fstat(file.Get(), &info) != 0 || S_ISDIR(info.st_mode))
        return false;
    std::string data;
    if (S_ISREG(info.st_mode)) {
        if (static_cast<unsigned long long>(info.st_size) > kMaxWholeFileBytes)
            return false;
        data.reserve(static_cast<size_t>(info.st_size));
    }
    // Read to the end whatever the size said: the file may grow meanwhile, and devices and pipes have no size.
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(file.Get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            break;
        if (data.size() + static_cast<size_t>(got) > kMaxWholeFileBytes)
            return false;
        data.append(buffer, static_cast<size_t>(got));
    }
    content = std::move(data);
    return true;
}

bool WriteWholeFile(const std::string& path, std::string_view content)
{
    int error = 0;
    return ReplaceFileContent(path, content, error);
}
