// replace_file.h - a new content for a file, written beside it and moved over it only once complete.
//
// Saving a text or a download straight into its file destroys the old content the moment the file is opened, so a
// full disk, a cut transfer or a crash leaves neither the old file nor the new one. TReplacingFile writes into a
// temporary file created exclusively in the same folder, flushes it to disk, and renames it over the target: the
// target holds the whole old content until the rename, and the whole new content after it. Nothing else in the
// folder is touched; a failure at any step removes the temporary file.
//
// What the target is decides what "replace" means:
//   - an existing regular file keeps its permission bits (and its owner and group, where this process may keep
//     them); a file that may not be written (no write bit, or access refused) is refused with EACCES, not
//     replaced behind its owner's back;
//   - a symbolic link stays a link: the file it points to is replaced;
//   - a folder is refused (EISDIR);
//   - a device or FIFO (/dev/full, /dev/null, a pipe) is written in place, since it has no content to keep;
//   - in a folder where no new file may be created but the file itself may be written, the file is written in
//     place (the only way to save it at all).
#pragma once

#include <string>
#include <string_view>

class TReplacingFile
{
public:
    TReplacingFile() = default;
    ~TReplacingFile(); // removes the temporary file unless committed
    TReplacingFile(const TReplacingFile&) = delete;
    TReplacingFile& operator=(const TReplacingFile&) = delete;

    // Starts the replacement of path (UTF-8). False, with Error() saying why, when path is empty or holds a NUL,
    // names a folder, exists but may not be written, or no file can be made.
    bool Open(const std::string& path);
    // Appends bytes. False at the first failed or short write (a full disk); everything after that fails too.
    bool Write(std::string_view bytes);
    // Flushes to disk, gives the new file the old one's permission bits (a new file: 0666 less the umask, or 0600
    // when made private) and renames it over the target. False leaves the old file untouched.
    bool Commit();
    // Gives the replacement up now: the temporary file goes, the target stays as it was.
    void Abandon();

    // A new file gets the owner's permissions only (0600) instead of those of the umask. Call before Commit.
    void MakePrivate() { m_Private = true; }
    // errno of the first failure, 0 when none.
    int Error() const { return m_Error; }
    bool IsOpen() const { return m_Fd >= 0; }

private:
    bool Fail(int error);

    int m_Fd = -1;
    int m_Error = 0;
    bool m_InPlace = false;   // written straight into the target (devices, FIFOs, unwritable folders)
    bool m_Existed = false;   // the target existed: its mode and owner carry over
    bool m_Private = false;
    unsigned m_Mode = 0;
    unsigned m_Owner = 0;
    unsigned m_Group = 0;
    std::string m_Target;     // the file that gets replaced (a link resolved)
    std::string m_Temp;       // the temporary file beside it, "" when none
};

// Replaces the file at path by bytes in one call (see TReplacingFile). False with errno's number in error when
// anything fails; the old file is then unchanged.
bool ReplaceFileContent(const std::string& path, std::string_view bytes, int& error, bool private_file = false);
