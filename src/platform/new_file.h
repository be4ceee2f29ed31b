// new_file.h - a file that is created whole under a name nobody holds yet, never in place of an existing file.
//
// Saving under a name another party chose (an attachment a mail names, say) must neither overwrite a file that is
// already there nor leave half a file behind when the disk fills up. TNewFile writes into a temporary file created
// exclusively in the target folder (a hidden ".qvnew" name) and, once everything is written and flushed, gives it
// its final name with a call that fails when the name exists (renameat2 with RENAME_NOREPLACE, or link and unlink
// where the file system lacks it). A name that is taken is reported as EEXIST and the file stays ready, so the
// caller can try the next name; a failure at any other step, or the end of the object without a commit, removes
// the temporary file.
#pragma once

#include <string>
#include <string_view>

class TNewFile
{
public:
    TNewFile() = default;
    ~TNewFile(); // removes the temporary file unless committed
    TNewFile(const TNewFile&) = delete;
    TNewFile& operator=(const TNewFile&) = delete;

    // Starts a new file in folder (UTF-8; "" is the current folder). False, with Error() saying why, when the folder
    // holds a NUL or no file can be made in it.
    bool Open(const std::string& folder);
    // Appends bytes. False at the first failed or short write (a full disk); everything after that fails too.
    bool Write(std::string_view bytes);
    // Gives the file its permission bits (0666 less the umask; 0600 when made private), flushes it to disk and
    // names it path, which must lie in the folder given to Open. False with Error() EEXIST when path exists: the
    // file is kept for another name. Any other failure gives the file up.
    bool Commit(const std::string& path);
    // Gives the file up now.
    void Abandon();

    void MakePrivate() { m_Private = true; }
    int Error() const { return m_Error; }
    bool IsOpen() const { return m_Fd >= 0; }

private:
    bool Fail(int error);

    int m_Fd = -1;
    int m_Error = 0;
    bool m_Private = false;
    bool m_Flushed = false;
    std::string m_Temp;
};
