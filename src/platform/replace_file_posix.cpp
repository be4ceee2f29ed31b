// replace_file_posix.cpp - files saved whole through a temporary file beside them: replacing one with rename(2),
// making a new one under a free name with renameat2(RENAME_NOREPLACE) or link(2).
#include "platform/new_file.h"
#include "platform/replace_file.h"

#include <cerrno>
#include <climits>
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

// The folder part of a path, "." for a bare name.
std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Writes every byte to fd; errno's number (ENOSPC for a write that takes nothing) in error when it cannot.
bool WriteAll(int fd, std::string_view bytes, int& error)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) { // nothing taken and no error: the device is full in all but name
            error = put < 0 ? errno : ENOSPC;
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

// Closes fd (when open) and removes the temporary file (when named); both are marked gone.
void DropTemporary(int& fd, std::string& temp)
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
    if (!temp.empty()) {
        unlink(temp.c_str());
        temp.clear();
    }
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

// ---- TReplacingFile ----

TReplacingFile::~TReplacingFile() { Abandon(); }

bool TReplacingFile::Fail(int error)
{
    if (m_Error == 0)
        m_Error = error;
    Abandon();
    return false;
}

bool TReplacingFile::Open(const std::string& path)
{
    Abandon();
    m_Error = 0;
    m_InPlace = m_Existed = false;
    if (path.empty() || path.find('\0') != std::string::npos) // the OS would see only the part before a NUL
        return Fail(EINVAL);

    // A link stays a link: the file it points to is what gets replaced.
    m_Target = path;
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved))
            m_Target = resolved;
    }

    if (stat(m_Target.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return Fail(EISDIR);
        // A file without a single write bit is read-only by its owner's choice, whoever we are.
        if (access(m_Target.c_str(), W_OK) != 0 || (info.st_mode & 0222) == 0)
            return Fail(EACCES);
        if (!S_ISREG(info.st_mode)) {
            m_InPlace = true;
        } else {
            m_Existed = true;
            m_Mode = info.st_mode & 07777;
            m_Owner = info.st_uid;
            m_Group = info.st_gid;
        }
    } else if (errno != ENOENT) {
        return Fail(errno);
    }

    if (!m_InPlace) {
        std::string temp = m_Target + ".XXXXXX";
        m_Fd = mkostemp(temp.data(), O_CLOEXEC);
        if (m_Fd >= 0) {
            m_Temp = std::move(temp);
            return true;
        }
        int error = errno;
        // The folder takes no new file, but an existing file there may still be written: in place is the only way.
        if (!(m_Existed && (error == EACCES || error == EPERM) && access(FolderOf(m_Target).c_str(), W_OK) != 0))
            return Fail(error);
        m_InPlace = true;
    }
    m_Fd = open(m_Target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_Fd < 0)
        return Fail(errno);
    return true;
}

bool TReplacingFile::Write(std::string_view bytes)
{
    if (m_Fd < 0)
        return Fail(m_Error ? m_Error : EBADF);
    int error = 0;
    return WriteAll(m_Fd, bytes, error) || Fail(error);
}

bool TReplacingFile::Commit()
{
    if (m_Fd < 0)
        return Fail(m_Error ? m_Error : EBADF);
    if (m_InPlace) {
        int fd = m_Fd;
        m_Fd = -1;
        if (close(fd) != 0)
            return Fail(errno);
        return true;
    }
    mode_t mode = m_Existed ? static_cast<mode_t>(m_Mode) : m_Private ? 0600 : NewFileMode();
    if (m_Existed && fchown(m_Fd, m_Owner, m_Group) != 0) {
        // Only the owner's group can be kept by an ordinary user; the rest of the mode still carries over.
    }
    if (fchmod(m_Fd, mode) != 0 || fsync(m_Fd) != 0)
        return Fail(errno);
    int fd = m_Fd;
    m_Fd = -1;
    if (close(fd) != 0)
        return Fail(errno);
    if (rename(m_Temp.c_str(), m_Target.c_str()) != 0)
        return Fail(errno);
    m_Temp.clear();
    return true;
}

void TReplacingFile::Abandon() { DropTemporary(m_Fd, m_Temp); }

bool ReplaceFileContent(const std::string& path, std::string_view bytes, int& error, bool private_file)
{
    TReplacingFile file;
    if (private_file)
        file.MakePrivate();
    bool ok = file.Open(path) && file.Write(bytes) && file.Commit();
    error = file.Error();
    return ok;
}

// ---- TNewFile ----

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
    int error = 0;
    return WriteAll(m_Fd, bytes, error) || Fail(error);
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

void TNewFile::Abandon() { DropTemporary(m_Fd, m_Temp); }
