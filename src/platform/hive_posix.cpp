// hive_posix.cpp - the registry stand-in's file: fcntl locks and atomic replacement.
#include "platform/hive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/replace_file.h"
#include "platform/whole_file.h"

namespace {

// Builds messages such as "cannot lock /p: " followed by strerror's text for the error number.
std::string ErrnoText(const std::string& what, const std::string& path, int error)
{
    return what + " " + path + ": " + std::strerror(error);
}

// An fcntl lock on "<path>.lock", held for the object's life.
class THiveLock
{
public:
    THiveLock(const std::string& path, bool exclusive)
    {
        // The lock file is created with owner-only bits when missing and is never removed; it
        // holds no data.
        m_Fd = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_Fd < 0) {
            m_Error = errno;
            return;
        }
        // The zeroed fields leave l_start and l_len at 0, which locks the whole file.
        struct flock lock {};
        lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
        lock.l_whence = SEEK_SET;
        // An open-file-description lock: two threads of one process exclude each other too.
        while (fcntl(m_Fd, F_OFD_SETLKW, &lock) < 0) {
            // F_OFD_SETLKW waits while another holder conflicts. A signal interrupting the wait
            // repeats it; any other error leaves Held() false and keeps the errno for the message.
            if (errno != EINTR) {
                m_Error = errno;
                close(m_Fd);
                m_Fd = -1;
                return;
            }
        }
    }
    THiveLock(const THiveLock&) = delete;
    THiveLock& operator=(const THiveLock&) = delete;
    ~THiveLock()
    {
        if (m_Fd >= 0)
            close(m_Fd); // closing drops the lock
    }
    bool Held() const { return m_Fd >= 0; }
    int Error() const { return m_Error; }

private:
    int m_Fd = -1;
    int m_Error = 0;
};

bool EnsureFolder(const std::string& path, std::string& error)
{
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare file name such as "registry.ini" has no folder to create.
    if (folder.empty())
        return true;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = "cannot create folder " + folder.string() + ": " + ec.message();
        return false;
    }
    return true;
}

// Reads the file; a missing one reads as "".
bool ReadExisting(const std::string& path, std::string& text, std::string& error)
{
    struct stat st {};
    // stat separates a missing file, which reads as empty, from one that exists but cannot be
    // read.
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            text.clear();
            return true;
        }
        error = ErrnoText("cannot read", path, errno);
        return false;
    }
    if (!ReadWholeFile(path, text)) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

} // namespace

std::string HivePath()
{
    if (const char* file = std::getenv("QV_REGISTRY_FILE"); file && *file)
        return file;
    std::string base;
    // XDG_CONFIG_HOME counts only when absolute. With neither it nor HOME, the hive goes under
    // /tmp.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        base = config;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.config";
    else
        base = "/tmp";
    return base + "/quarvel/registry.ini";
}

bool ReadHive(const std::string& path, std::string& text, std::string& error)
{
    struct stat st {};
    // Any stat failure other than ENOENT goes on to the lock and ReadExisting, which reports it.
    if (stat(path.c_str(), &st) != 0 && errno == ENOENT) {
        // Nothing written yet: no lock file is made just to read nothing.
        text.clear();
        return true;
    }
    THiveLock lock(path, false);
    if (!lock.Held()) {
        error = ErrnoText("cannot lock", path, lock.Error());
        return false;
    }
    return ReadExisting(path, text, error);
}

bool UpdateHive(const std::string& path, const std::function<bool(std::string& text)>& edit, std::string& error)
{
    // The folder must exist before the lock file beside the hive can be created.
    if (!EnsureFolder(path, error))
        return false;
    // The exclusive lock stays held across reading, editing and replacing, so no other writer can
    // change the file in between.
    THiveLock lock(path, true);
    if (!lock.Held()) {
        error = ErrnoText("cannot lock", path, lock.Error());
        return false;
    }
    std::string text;
    if (!ReadExisting(path, text, error))
        return false;
    // When edit declines, nothing is written and the call still succeeds.
    if (!edit(text))
        return true;
    // private_file set to true gives a newly created hive owner-only bits.
    return ReplaceFileAtomically(path, text, error, true);
}

bool ReplaceFileAtomically(const std::string& path, std::string_view bytes, std::string& error, bool private_file)
{
    if (path.empty() || path.find('\0') != std::string::npos) {
        error = "invalid file name";
        return false;
    }
    int code = 0;
    // On failure code receives an error number from ReplaceFileContent, which ErrnoText turns into
    // text.
    if (ReplaceFileContent(path, bytes, code, private_file))
        return true;
    error = ErrnoText("cannot write", path, code);
    return false;
}
