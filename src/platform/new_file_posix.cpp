// new_file_posix.cpp - new files through a temporary file and renameat2(RENAME_NOREPLACE) or link(2).
#include "platform/new_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t NewFileMode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Names the file at from as to unless to exists; errno EEXIST when it does.
bool MoveWithoutReplacing(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    // A file system without the flag: a second link fails on an existing name just the same.
    if (link(from.c_str(), to.c_str()) != 0)
        return false;
    unlink(from.c_str());
    return true;
}

} // namespace

TNewFile::~TNewFile() { Abandon(); }

bool TNewFile::Fail(int error)
{
    if (m_Error == 0)
        m_Error = error;
    Abandon();
    return false;
}

bool TNewFile::Open(const std::string& folder)
{
    Abandon();
    m_Error = 0;
    m_Flushed = false;
    if (folder.find('\0') != std::string::npos)
        return Fail(EINVAL);
    std::string temp = (folder.empty() ? std::string(".") : folder);
    if (temp.back() != '/')
        temp += '/';
    temp += ".qvnewXXXXXX";
    m_Fd = mkostemp(temp.data(), O_CLOEXEC);
    if (m_Fd < 0)
        return Fail(errno);
    m_Temp = std::move(temp);
    return true;
}

bool TNewFile::Write(std::string_view bytes)
{
    if (m_Fd < 0)
        return Fail(m_Error ? m_Error : EBADF);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t put = ::write(m_Fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) // nothing taken and no error: the device is full in all but name
            return Fail(put < 0 ? errno : ENOSPC);
        done += static_cast<size_t>(put);
    }
    return true;
}

bool TNewFile::Commit(const std::string& path)
{
    if (m_Fd < 0)
        return Fail(m_Error && m_Error != EEXIST ? m_Error : EBADF);
    if (path.empty() || path.find('\0') != std::string::npos)
        return Fail(EINVAL);
    if (!m_Flushed) {
        if (fchmod(m_Fd, m_Private ? 0600 : NewFileMode()) != 0 || fsync(m_Fd) != 0)
            return Fail(errno);
        m_Flushed = true;
    }
    if (!MoveWithoutReplacing(m_Temp, path)) {
        int error = errno;
        if (error == EEXIST) {
            m_Error = EEXIST; // the file stays ready for another name
            return false;
        }
        return Fail(error);
    }
    m_Temp.clear();
    close(m_Fd); // flushed already: the content is on disk under its name
    m_Fd = -1;
    m_Error = 0;
    return true;
}

void TNewFile::Abandon()
{
    if (m_Fd >= 0) {
        close(m_Fd);
        m_Fd = -1;
    }
    if (!m_Temp.empty()) {
        unlink(m_Temp.c_str());
        m_Temp.clear();
    }
}
