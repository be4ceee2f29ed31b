// files.h - the file system as the host library's File and Directory classes see it.
//
// Every path here is a file-system path as the OS takes it (UTF-8 on Linux); the script classes convert from and to
// the engine's CP932 at their edge. A path holding a NUL byte names nothing: every call refuses it.
//
// TSafeFileStream is one open file with byte positions. Its open mode keeps the two bits the classes use: write
// access (kFileModeWrite; without it the file is read-only) and deny-write sharing (kFileModeDenyWrite). Sharing is
// an advisory lock (flock) on the file: an open that denies writing takes a shared lock, an open with write access
// an exclusive one, so a writer and a deny-write reader of one file exclude each other (in this process or any
// other), deny-write readers coexist, and a plain reader takes no lock at all. Reads, writes and seeks each hold the
// stream's mutex, so two threads never interleave them on one stream.
//
// Writes never lose data silently: Write answers the bytes the OS took, and a caller that gets fewer than it gave
// knows the rest is lost (a full disk, /dev/full). Flush and Close report errors the OS only reports then.
//
// Masks are matched against entry names as the classic file-search masks are: "*" any run of characters, "?" one
// character, letters without regard to ASCII case; "*.*" and "*" match every name, and a mask ending in ".*"
// also matches the name without the dot ("a.*" matches "a").
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

inline constexpr uint16_t kFileModeWrite = 0x0001;
inline constexpr uint16_t kFileModeDenyWrite = 0x0020;

class TSafeFileStream
{
public:
    TSafeFileStream() = default;
    TSafeFileStream(const TSafeFileStream&) = delete;
    TSafeFileStream& operator=(const TSafeFileStream&) = delete;
    ~TSafeFileStream();

    // Closes any open file, records name and mode, creates the file empty when it is missing and the mode has write
    // access, and opens it (never truncating). False when no handle was obtained: a missing file opened for
    // reading, a folder, a sharing conflict, no permission.
    bool Open(const std::string& path, uint16_t mode);
    // Closes the file; with delete_if_empty set an empty file is deleted. False when the OS reported an error
    // on closing (the data may not have reached the disk); the stream is closed either way.
    bool Close(bool delete_if_empty = false);
    bool IsOpen() const { return m_Handle >= 0; }
    uint16_t Mode() const { return m_Mode; }
    const std::string& Path() const { return m_Path; }

    // Asks the system to write the file's buffers to disk; false when it reports a write error.
    bool Flush();
    // The bytes read into buffer (0 at the end or on a failure); -1 on a read failure.
    int64_t Read(char* buffer, int64_t count);
    // The bytes the OS took, repeating partial writes until all are written or one writes nothing; a failure ends
    // the repetition.
    int64_t Write(const char* buffer, int64_t count);
    // The new position, -1 on failure. whence as lseek's.
    int64_t Seek(int64_t offset, int whence);
    // The file's size, -1 on failure.
    int64_t Size();
    // Cuts (or extends) the file to the size; false on failure.
    bool Truncate(int64_t size);

private:
    std::mutex m_Lock;
    std::string m_Path;
    uint16_t m_Mode = 0;
    int m_Handle = -1;
};

// One entry of a folder listing.
struct TDirEntry {
    std::string Name; // the bare name
    bool IsDir = false;
};

// ---- Names ----

// Whether name matches the mask (see above).
bool MatchesMask(std::string_view name, std::string_view mask);
// The absolute, lexically normalised form of path ("." and ".." resolved, doubled "/" removed); relative paths
// start at the current folder. "" stays "".
std::string FullPath(const std::string& path);

// ---- Queries ----

bool FileExists(const std::string& path);      // something that is not a folder
bool DirectoryExists(const std::string& path);
// The size of the regular file, -1 when it does not exist or is no file.
int64_t FileSizeOf(const std::string& path);
// The last-write time in seconds since 1970 UTC (with the fraction); false when the path does not exist.
bool FileModifiedTime(const std::string& path, double& unix_seconds);
// The entries of the folder in the order the OS lists them, "." and ".." included; false when it cannot be read.
bool ListDirectory(const std::string& path, std::vector<TDirEntry>& entries);

// ---- Changes ----

bool DeleteFileAt(const std::string& path);
// Renames or moves a file or folder; a file moves between file systems by copying and deleting.
bool MovePath(const std::string& from, const std::string& to);
// Copies the file's bytes, permissions and last-write time over to (created or replaced). Refuses to copy a file
// onto itself. Every failure, a short write included, is reported.
bool CopyFileTo(const std::string& from, const std::string& to);
// Creates the folder and every missing parent; true when it exists afterwards.
bool MakeDirectories(const std::string& path);
// Removes an empty folder.
bool RemoveDirectoryAt(const std::string& path);
// Deletes a file or a folder with everything in it.
bool DeleteTree(const std::string& path);
bool ChangeDirectory(const std::string& path);
// Moves a file or folder to the user's trash ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash): an info file
// in Trash/info records where it came from and when, the entry moves to Trash/files under a free name.
bool MoveToTrash(const std::string& path);
