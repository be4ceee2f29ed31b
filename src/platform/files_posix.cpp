// files_posix.cpp - the file system through POSIX calls and std::filesystem.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool HasNul(const std::string& path) { return path.find('\0') != std::string::npos; }

// A path is refused when it is empty or holds a NUL, because c_str() would cut it at the NUL and
// name a different file.
bool Usable(const std::string& path) { return !path.empty() && !HasNul(path); }

// Errors that mean the data did not reach the file, as opposed to "this handle cannot be synced".
bool IsWriteFailure(int error) { return error == EIO || error == ENOSPC || error == EDQUOT || error == EFBIG; }

// Only ASCII letters fold, so the bytes of multibyte UTF-8 names compare exactly.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Glob matching with "*" and "?", iterative with one backtrack point.
bool Glob(std::string_view name, std::string_view mask)
{
    // star holds the position of the last '*' in the mask, and mark is how far in the name that
    // star currently reaches. On a mismatch the star takes one more character and matching resumes
    // after it. Example: name "abc" and mask "a*c": 'a' matches; '*' sets star 1 and mark 1; 'c'
    // fails against 'b', so n becomes 2 and m 2; 'c' then matches and the mask is used up, giving
    // true.
    size_t n = 0, m = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || LowerAscii(mask[m]) == LowerAscii(name[n]))) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            star = m++;
            mark = n;
        } else if (star != std::string_view::npos) {
            m = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest, so "ab" matches "ab*".
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

bool StatOf(const std::string& path, struct stat& st) { return Usable(path) && stat(path.c_str(), &st) == 0; }

// Writes every byte; false on any failure or short write.
bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        // EINTR retries the write. A zero or negative write ends with false, so a caller never
        // takes a partial copy for a complete one.
        ssize_t put = write(fd, data, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

// The path with every byte outside the unreserved set and "/" percent-encoded, as trash info files want it.
std::string EncodeTrashPath(const std::string& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Every other byte becomes '%' followed by the hex digits of its high and low nibble, so a
    // space (0x20) gives "%20". UTF-8 names are encoded byte by byte.
    for (unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string TrashFolder()
{
    // XDG_DATA_HOME counts only when it is absolute. An empty result tells MoveToTrash there is no
    // trash to use.
    const char* data = getenv("XDG_DATA_HOME");
    if (data && *data == '/')
        return std::string(data) + "/Trash";
    const char* home = getenv("HOME");
    if (home && *home)
        return std::string(home) + "/.local/share/Trash";
    return "";
}

} // namespace

// ---- TSafeFileStream ----

TSafeFileStream::~TSafeFileStream() { Close(); }

bool TSafeFileStream::Open(const std::string& path, uint16_t mode)
{
    // Close runs before the mutex is taken because Close locks the same non-recursive mutex
    // itself. This also drops the old handle's flock before the new open.
    Close();
    std::lock_guard<std::mutex> hold(m_Lock);
    // Name and mode are kept even when the open fails, so Path() and Mode() still report the
    // attempt.
    m_Path = path;
    m_Mode = mode;
    if (!Usable(path))
        return false;
    bool writing = (mode & kFileModeWrite) != 0;
    // O_CREAT without O_TRUNC creates a missing file empty and leaves an existing file's bytes
    // alone. The write handle is O_WRONLY, which is why Read treats EBADF as no bytes.
    int flags = (writing ? O_WRONLY | O_CREAT : O_RDONLY) | O_CLOEXEC;
    int fd = open(path.c_str(), flags, 0666);
    if (fd < 0)
        return false;
    struct stat st;
    // Opening a folder read-only succeeds at the open call, so fstat has to reject it here.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return false;
    }
    // Write mode takes an exclusive lock, a read with kFileModeDenyWrite a shared one, and a plain
    // read none. LOCK_NB makes a conflict fail the open at once instead of waiting for the other
    // holder.
    int lock = writing ? LOCK_EX : (mode & kFileModeDenyWrite) ? LOCK_SH : 0;
    if (lock && flock(fd, lock | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    m_Handle = fd;
    return true;
}

bool TSafeFileStream::Close(bool delete_if_empty)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    bool ok = true;
    if (m_Handle >= 0) {
        struct stat st;
        // Emptiness is measured before close, while the handle can still be queried. Only a
        // regular file of size 0 counts as empty.
        bool empty = fstat(m_Handle, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
        // Only errors meaning the data was lost turn the result false.
        if (close(m_Handle) != 0 && IsWriteFailure(errno))
            ok = false;
        // The unlink goes by the stored path, after the handle and its flock are already released.
        if (delete_if_empty && empty)
            unlink(m_Path.c_str());
    }
    // The handle is reset whatever close answered, so a second Close, including the destructor's,
    // does nothing.
    m_Handle = -1;
    m_Mode = 0;
    return ok;
}

bool TSafeFileStream::Flush()
{
    std::lock_guard<std::mutex> hold(m_Lock);
    if (m_Handle < 0)
        return false;
    // An fsync error that is not a write failure, such as EINVAL for a handle that cannot be
    // synced, still counts as success.
    return fsync(m_Handle) == 0 || !IsWriteFailure(errno);
}

int64_t TSafeFileStream::Read(char* buffer, int64_t count)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    // A count of zero or less reads nothing and answers 0.
    if (m_Handle < 0 || count <= 0)
        return 0;
    for (;;) {
        ssize_t got = read(m_Handle, buffer, static_cast<size_t>(count));
        if (got < 0 && errno == EINTR)
            continue;
        // A write-only handle reads nothing (EBADF): no bytes rather than a failure.
        if (got < 0)
            return errno == EBADF ? 0 : -1;
        return got;
    }
}

int64_t TSafeFileStream::Write(const char* buffer, int64_t count)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    if (m_Handle < 0)
        return 0;
    // A negative count skips the loop and answers 0. A write of 0 bytes or an error other than
    // EINTR stops with the bytes taken so far: for example, 4096 asked, 1000 taken, then ENOSPC
    // answers 1000.
    int64_t done = 0;
    while (done < count) {
        ssize_t put = write(m_Handle, buffer + done, static_cast<size_t>(count - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        done += put;
    }
    return done;
}

int64_t TSafeFileStream::Seek(int64_t offset, int whence)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    if (m_Handle < 0)
        return -1;
    // lseek's own -1 passes through on failure; a position past the end is allowed.
    return lseek(m_Handle, static_cast<off_t>(offset), whence);
}

int64_t TSafeFileStream::Size()
{
    std::lock_guard<std::mutex> hold(m_Lock);
    struct stat st;
    if (m_Handle < 0 || fstat(m_Handle, &st) != 0)
        return -1;
    return st.st_size;
}

bool TSafeFileStream::Truncate(int64_t size)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    if (m_Handle < 0 || size < 0)
        return false;
    int rc;
    // ftruncate is repeated when a signal interrupts it. Growing the file fills the new part with
    // zero bytes.
    do
        rc = ftruncate(m_Handle, static_cast<off_t>(size));
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

// ---- Names ----

bool MatchesMask(std::string_view name, std::string_view mask)
{
    // These two masks short-cut, so "*.*" also matches names without a dot, which the glob alone
    // would not.
    if (mask == "*.*" || mask == "*")
        return true;
    // Fallback example: name "readme" and mask "readme.*" fail here on the '.'. Because the name
    // has no dot, "readme" is then tried against "readme" and matches.
    if (Glob(name, mask))
        return true;
    // "a.*" also names "a", which has no extension.
    if (mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*" && name.find('.') == std::string_view::npos)
        return Glob(name, mask.substr(0, mask.size() - 2));
    return false;
}

std::string FullPath(const std::string& path)
{
    // Empty or NUL-holding paths come back unchanged, as do paths that normalise to nothing.
    if (path.empty() || HasNul(path))
        return path;
    std::error_code error;
    // absolute prefixes the current folder. When that fails, the path is normalised as given.
    // Example: "/a/./b/../c" gives "/a/c".
    fs::path full = fs::absolute(fs::path(path), error);
    if (error)
        full = fs::path(path);
    std::string text = full.lexically_normal().string();
    // lexically_normal keeps a trailing "/" as "dir/"; the callers decide about it.
    return text.empty() ? path : text;
}

// ---- Queries ----

bool FileExists(const std::string& path)
{
    struct stat st;
    // Anything stat reaches that is not a folder counts, devices and sockets included. stat
    // follows links, so a dangling link is no file.
    return StatOf(path, st) && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path)
{
    struct stat st;
    return StatOf(path, st) && S_ISDIR(st.st_mode);
}

int64_t FileSizeOf(const std::string& path)
{
    struct stat st;
    // Only missing paths and folders give -1; any other entry answers its st_size.
    if (!StatOf(path, st) || S_ISDIR(st.st_mode))
        return -1;
    return st.st_size;
}

bool FileModifiedTime(const std::string& path, double& unix_seconds)
{
    struct stat st;
    if (!StatOf(path, st))
        return false;
    // Seconds and nanoseconds are added: 10 s and 500000000 ns give 10.5.
    unix_seconds = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
    return true;
}

bool ListDirectory(const std::string& path, std::vector<TDirEntry>& entries)
{
    // entries is cleared first, so every failure leaves it empty.
    entries.clear();
    if (!Usable(path))
        return false;
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return false;
    // base ends in exactly one '/' so entry names can be appended for the folder check below.
    std::string base = path;
    if (base.back() != '/')
        base += '/';
    while (dirent* entry = readdir(dir)) {
        TDirEntry item;
        item.Name = entry->d_name;
        // d_type saves a stat per entry. File systems that leave it DT_UNKNOWN, and symbolic
        // links, need the stat that DirectoryExists does.
        if (entry->d_type == DT_DIR) {
            item.IsDir = true;
        } else if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            // A link to a folder is listed as a folder, as the folder itself would be.
            item.IsDir = DirectoryExists(base + item.Name);
        }
        entries.push_back(std::move(item));
    }
    closedir(dir);
    return true;
}

// ---- Changes ----

bool DeleteFileAt(const std::string& path) { return Usable(path) && unlink(path.c_str()) == 0; }

bool MovePath(const std::string& from, const std::string& to)
{
    if (!Usable(from) || !Usable(to))
        return false;
    // rename handles files and folders within one file system; crossing file systems fails with
    // EXDEV.
    if (rename(from.c_str(), to.c_str()) == 0)
        return true;
    // Only a file is copied across file systems; a folder that cannot be renamed stays where it is
    // and the answer is false.
    if (errno != EXDEV || !FileExists(from))
        return false;
    if (!CopyFileTo(from, to))
        return false;
    // The source is removed only after a complete copy. When that unlink fails, both copies remain
    // and the answer is false.
    return unlink(from.c_str()) == 0;
}

bool CopyFileTo(const std::string& from, const std::string& to)
{
    if (!Usable(from) || !Usable(to))
        return false;
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat source;
    if (fstat(in, &source) != 0 || S_ISDIR(source.st_mode)) {
        close(in);
        return false;
    }
    // Truncating the destination would destroy the source when both are one file.
    struct stat target;
    // The device and inode pair identifies the file behind both names, so a hard link or a
    // symbolic link to the source is caught too.
    if (stat(to.c_str(), &target) == 0 && target.st_dev == source.st_dev && target.st_ino == source.st_ino) {
        close(in);
        return false;
    }
    // The source's permission bits are given at creation, where the umask still narrows them;
    // fchmod below then sets them exactly.
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, source.st_mode & 07777);
    if (out < 0) {
        close(in);
        return false;
    }
    bool ok = true;
    std::vector<char> block(65536);
    // A read of 0 ends the copy at end of file. A read error or a short write marks failure, but
    // both files are still closed below.
    for (;;) {
        ssize_t got = read(in, block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        if (!WriteAll(out, block.data(), static_cast<size_t>(got))) {
            ok = false;
            break;
        }
    }
    if (ok) {
        // Permissions and times are applied only after a full copy. futimens copies access and
        // modification time with their nanoseconds.
        fchmod(out, source.st_mode & 07777);
        struct timespec times[2] = {source.st_atim, source.st_mtim};
        futimens(out, times);
    }
    close(in);
    // Closing the destination can report a delayed write error, so a failed close fails the copy.
    if (close(out) != 0)
        ok = false;
    return ok;
}

bool MakeDirectories(const std::string& path)
{
    if (!Usable(path))
        return false;
    std::error_code error;
    // The error is ignored because the result rests on whether the folder exists afterwards, so an
    // already existing folder gives true.
    fs::create_directories(fs::path(path), error);
    return DirectoryExists(path);
}

bool RemoveDirectoryAt(const std::string& path) { return Usable(path) && rmdir(path.c_str()) == 0; }

bool DeleteTree(const std::string& path)
{
    if (!Usable(path))
        return false;
    std::error_code error;
    // remove_all on a missing path removes nothing and sets no error, so that case answers true.
    fs::remove_all(fs::path(path), error);
    return !error;
}

bool ChangeDirectory(const std::string& path) { return Usable(path) && chdir(path.c_str()) == 0; }

bool MoveToTrash(const std::string& path)
{
    if (!Usable(path))
        return false;
    std::string full = FullPath(path);
    // Trailing slashes are cut so filename() below yields the entry's name; "/x/dir/" would give
    // an empty one.
    while (full.size() > 1 && full.back() == '/')
        full.pop_back();
    struct stat st;
    // lstat is used so that a symbolic link is trashed itself rather than its target.
    if (lstat(full.c_str(), &st) != 0)
        return false;
    std::string trash = TrashFolder();
    if (trash.empty() || !MakeDirectories(trash + "/files") || !MakeDirectories(trash + "/info"))
        return false;

    // The info file is created exclusively: its name reserves the entry's name in Trash/files.
    std::string base = fs::path(full).filename().string();
    if (base.empty())
        return false;
    std::string name, info;
    int fd = -1;
    // Candidates are base, base.2, base.3 and so on up to base.9999. A name is skipped when
    // Trash/files holds it, and taken when the exclusive create of its info file succeeds.
    // Example: with "notes.txt" already in files, the entry becomes "notes.txt.2".
    for (int n = 1; n < 10000 && fd < 0; ++n) {
        name = n == 1 ? base : base + "." + std::to_string(n);
        info = trash + "/info/" + name + ".trashinfo";
        if (access((trash + "/files/" + name).c_str(), F_OK) == 0)
            continue;
        fd = open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // EEXIST means the info name is taken, so the next number is tried; any other error ends
        // the attempt.
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;

    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char stamp[32];
    // The deletion date is local time without a zone, as year-month-day, 'T', then
    // hour:minute:second.
    strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
    std::string text = "[Trash Info]\nPath=" + EncodeTrashPath(full) + "\nDeletionDate=" + stamp + "\n";
    bool written = WriteAll(fd, text.data(), text.size());
    if (close(fd) != 0)
        written = false;
    std::string target = trash + "/files/" + name;
    bool moved = false;
    if (written) {
        // Nothing is moved unless the info file was written and closed without error.
        if (rename(full.c_str(), target.c_str()) == 0) {
            moved = true;
        } else if (errno == EXDEV) {
            // Another file system: copy into the trash, then delete the original.
            std::error_code error;
            // copy_symlinks copies links as links, and recursive brings a folder's whole contents.
            fs::copy(full, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
            if (error) {
                // A failed copy is removed from the trash; the original is left untouched.
                DeleteTree(target);
            } else {
                // The copy in the trash stays even when the original cannot be deleted completely.
                moved = true;
                if (!DeleteTree(full))
                    return false;
            }
        }
    }
    // Without a move the info file is deleted, which frees the name it reserved.
    if (!moved)
        unlink(info.c_str());
    return moved;
}
