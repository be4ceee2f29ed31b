// file_object.cpp - the script class "File".
#include "host/file_object.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "builtins/date_object.h"
#include "core/args.h"
#include "core/base_engine.h"
#include "core/errors.h"
#include "platform/codepage.h"
#include "platform/whole_file.h"

namespace {

// Class name of every error raised here; messages are a prefix below followed by the file name as
// the script gave it.
constexpr const char* kFileError = "EFileError";
constexpr const char* kOpenError = "can not open: ";
constexpr const char* kReadError = "read error: ";
constexpr const char* kWriteError = "write error: ";
constexpr const char* kEofError = "eof error: ";
constexpr const char* kSeekError = "seek error: ";
constexpr const char* kRemoveError = "remove error: ";
constexpr const char* kRenameError = "rename error: ";
constexpr const char* kCopyError = "copy error: ";

// read() takes the rest of the file in blocks of this size; readln() searches blocks of kLineBlock.
constexpr int64_t kReadBlock = 65535;
// Size of readln's stack buffer; a line longer than one block is gathered over several reads.
constexpr int64_t kLineBlock = 4096;

// Script method names mapped to members; the table is built with TJMethodTable::kDirectCalls.
constexpr TJMethodEntry<TJFileObject> kFileMethods[] = {
    {"open", &TJFileObject::M_open},
    {"close", &TJFileObject::M_close},
    {"isOpened", &TJFileObject::M_isOpened},
    {"flush", &TJFileObject::M_flush},
    {"read", &TJFileObject::M_read},
    {"readln", &TJFileObject::M_readln},
    {"write", &TJFileObject::M_write},
    {"writeln", &TJFileObject::M_writeln},
    {"eof", &TJFileObject::M_eof},
    {"seek", &TJFileObject::M_seek},
    {"exists", &TJFileObject::M_exists},
    {"remove", &TJFileObject::M_remove},
    {"renameTo", &TJFileObject::M_renameTo},
    {"copyTo", &TJFileObject::M_copyTo},
    {"canRead", &TJFileObject::M_canRead},
    {"canWrite", &TJFileObject::M_canWrite},
    {"extractName", &TJFileObject::M_extractName},
    {"extractPath", &TJFileObject::M_extractPath},
    {"extractDir", &TJFileObject::M_extractDir},
    {"extractDrive", &TJFileObject::M_extractDrive},
    {"extractExt", &TJFileObject::M_extractExt},
    {"changeExt", &TJFileObject::M_changeExt},
    {"expandUNCFilename", &TJFileObject::M_expandUNCFilename},
    {"extractShortPathName", &TJFileObject::M_extractShortPathName},
};

// "filename" and "path" share one getter and setter; "length" and "lastModified" are read-only.
constexpr TJPropertyEntry kFileProperties[] = {
    StringProperty<&TJFileObject::GetFilename, &TJFileObject::SetFilename>("filename"),
    StringProperty<&TJFileObject::GetFilename, &TJFileObject::SetFilename>("path"),
    Int64Property<&TJFileObject::GetFileLength>("length"),
    ValueProperty<&TJFileObject::GetLastModified>("lastModified"),
};

// Index of the first character after the last "/", or 0 when there is none; for "a/b.txt" this is
// 2.
size_t NamePartStart(std::string_view path)
{
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

// The position of the extension's dot in the name part, npos when there is none.
size_t ExtensionStart(std::string_view path)
{
    size_t start = NamePartStart(path);
    size_t dot = path.rfind('.');
    // A dot before the name part belongs to a folder name and is ignored: in "dir.d/file" the dot
    // is at 3 but the name part starts at 6, so there is no extension.
    return dot == std::string_view::npos || dot < start ? std::string_view::npos : dot;
}

} // namespace

// ---- Path helpers ----

namespace FilePath {

// Everything after the last "/": "/home/u/a.txt" gives "a.txt", and a path ending in "/" gives "".
std::string ExtractName(std::string_view path) { return std::string(path.substr(NamePartStart(path))); }

// Everything up to and including the last "/": "/home/u/a.txt" gives "/home/u/", and a name with
// no "/" gives "".
std::string ExtractPath(std::string_view path) { return std::string(path.substr(0, NamePartStart(path))); }

std::string ExtractDir(std::string_view path)
{
    // For "/home/u/a.txt" the path is "/home/u/" and the result "/home/u"; for "/a.txt" the path
    // "/" stays "/".
    std::string dir = ExtractPath(path);
    // The root keeps its "/": without it there would be no folder at all.
    if (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

std::string ExtractExt(std::string_view path)
{
    size_t dot = ExtensionStart(path);
    // The extension includes its dot: "a.tar.gz" gives ".gz", and a name part without a dot gives
    // "".
    return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot));
}

std::string ChangeExt(std::string_view path, std::string_view ext)
{
    size_t dot = ExtensionStart(path);
    // The old extension is cut off and the new one appended as given, so the caller supplies the
    // dot: "a.txt" with ".bak" gives "a.bak", and so does "a".
    std::string out(path.substr(0, dot == std::string_view::npos ? path.size() : dot));
    out += ext;
    return out;
}

} // namespace FilePath

// ---- TJFileObject ----

TJFileObject::TJFileObject(TJBaseEngine* engine) : TJObject(engine) { SetScriptClassName("File"); }

// The name is stored exactly as given, neither resolved nor normalised.
void TJFileObject::Construct(TJValueList* args) { m_Filename = ArgString(args, 0); }

const TJMethodTable* TJFileObject::MethodTable() const
{
    static const TJMethodTable table(kFileMethods, TJObject::MethodTable(), TJMethodTable::kDirectCalls);
    return &table;
}

const TJPropertyTable* TJFileObject::PublishedProperties() const
{
    static const TJPropertyTable table(kFileProperties, TJObject::PublishedProperties());
    return &table;
}

std::string TJFileObject::ToString(const TJValue*) { return m_Filename; }

void TJFileObject::Fail(const char* prefix) const { RaiseScriptError(kFileError, prefix + m_Filename); }

std::string TJFileObject::OsName() const { return Cp932ToUtf8(m_Filename); }

int64_t TJFileObject::GetFileLength()
{
    // While a file is open its stream gives the size, otherwise the file on disk does; a negative
    // result from either reads as 0.
    if (m_Stream.IsOpen())
        return std::max<int64_t>(m_Stream.Size(), 0);
    return std::max<int64_t>(FileSizeOf(OsName()), 0);
}

bool TJFileObject::GetLastModified(TJValue& value)
{
    double seconds;
    // When no modification time can be had, the current time is given instead of raising.
    if (!FileModifiedTime(OsName(), seconds)) {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        // Seconds and nanoseconds combine into fractional Unix seconds: 1000 s and 500000000 ns
        // give 1000.5.
        seconds = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    }
    TJDateObject* date = TJDateObject::NewFromUnixTime(Engine(), seconds);
    Engine()->KeepAsTemporary(date);
    value.SetObject(date);
    return true;
}

void TJFileObject::M_open(TJValueList* args, TJValue& result)
{
    // Without a mode argument the file is opened for reading with deny-write.
    uint16_t mode = kFileModeDenyWrite;
    if (HasArg(args, 0)) {
        std::string text = ArgString(args, 0);
        std::transform(text.begin(), text.end(), text.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        // With an argument the mode starts empty and only "w" and "d" count, in either case: "r"
        // or "" opens for plain reading, "WD" for writing with deny-write.
        mode = 0;
        if (text.find('w') != std::string::npos)
            mode |= kFileModeWrite;
        if (text.find('d') != std::string::npos)
            mode |= kFileModeDenyWrite;
    }
    if (!m_Stream.Open(OsName(), mode)) {
        // The stream is closed after the failed open, before the error is raised.
        m_Stream.Close();
        Fail(kOpenError);
    }
    result.SetBool(true);
}

void TJFileObject::M_close(TJValueList*, TJValue& result)
{
    bool was_open = m_Stream.IsOpen();
    // The result tells whether a file was open before the call; a failing Close raises a write
    // error.
    if (!m_Stream.Close())
        Fail(kWriteError);
    result.SetBool(was_open);
}

void TJFileObject::M_isOpened(TJValueList*, TJValue& result) { result.SetBool(m_Stream.IsOpen()); }

void TJFileObject::M_flush(TJValueList*, TJValue& result)
{
    bool open = m_Stream.IsOpen();
    // With no open file nothing is flushed and the result is false.
    if (open && !m_Stream.Flush())
        Fail(kWriteError);
    result.SetBool(open);
}

void TJFileObject::M_read(TJValueList* args, TJValue& result)
{
    if (!m_Stream.IsOpen())
        Fail(kReadError);
    std::string bytes;
    if (HasArg(args, 0)) {
        double wanted = ArgNumber(args, 0);
        // The negated comparison also rejects NaN; any count below 1 raises.
        if (!(wanted >= 1))
            Fail(kReadError);
        // The buffer grows with what is there, not with what was asked for.
        int64_t limit = wanted > static_cast<double>(kMaxWholeFileBytes) ? static_cast<int64_t>(kMaxWholeFileBytes)
                                                                          : static_cast<int64_t>(wanted);
        while (static_cast<int64_t>(bytes.size()) < limit) {
            int64_t block = std::min<int64_t>(kReadBlock, limit - static_cast<int64_t>(bytes.size()));
            size_t at = bytes.size();
            // The buffer grows by at most one block per read and is cut back to what was read, so
            // a huge count on a short file allocates only about the file's size plus one block.
            bytes.resize(at + static_cast<size_t>(block));
            int64_t got = m_Stream.Read(bytes.data() + at, block);
            if (got < 0)
                Fail(kReadError);
            bytes.resize(at + static_cast<size_t>(got));
            // A read of 0 bytes ends the loop: fewer bytes than asked are returned, not an error.
            if (got == 0)
                break;
        }
    } else {
        // Without a count, reads to the end of the file one kReadBlock at a time.
        for (;;) {
            size_t at = bytes.size();
            bytes.resize(at + kReadBlock);
            int64_t got = m_Stream.Read(bytes.data() + at, kReadBlock);
            if (got < 0)
                Fail(kReadError);
            bytes.resize(at + static_cast<size_t>(got));
            if (got == 0)
                break;
            // More than kMaxWholeFileBytes raises rather than returning part of the file.
            if (bytes.size() > kMaxWholeFileBytes)
                Fail(kReadError);
        }
    }
    result.SetString(std::move(bytes));
}

void TJFileObject::M_readln(TJValueList*, TJValue& result)
{
    if (!m_Stream.IsOpen())
        Fail(kReadError);
    std::string line;
    // Blocks are read from the current position; bytes past the line end are given back by the
    // seek below.
    char block[kLineBlock];
    for (;;) {
        int64_t got = m_Stream.Read(block, kLineBlock);
        if (got < 0)
            Fail(kReadError);
        // At the end of the file the text gathered so far is returned, untrimmed; with nothing
        // read it is "".
        if (got == 0)
            break;
        std::string_view seen(block, static_cast<size_t>(got));
        size_t lf = seen.find('\n');
        if (lf == std::string_view::npos) {
            line.append(seen);
            if (line.size() > kMaxWholeFileBytes)
                Fail(kReadError);
            continue;
        }
        // The LF is kept here and removed with the other trailing bytes below.
        line.append(seen.substr(0, lf + 1));
        // Back to just after the LF.
        if (m_Stream.Seek(static_cast<int64_t>(lf + 1) - got, SEEK_CUR) < 0)
            Fail(kReadError);
        // Strips every trailing byte up to 0x20, so the LF, a CR before it and trailing spaces or
        // tabs all go.
        while (!line.empty() && static_cast<unsigned char>(line.back()) <= 0x20)
            line.pop_back();
        break;
    }
    result.SetString(std::move(line));
}

int64_t TJFileObject::WriteBytes(std::string_view bytes)
{
    if (!m_Stream.IsOpen())
        Fail(kWriteError);
    int64_t written = m_Stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    // A short write raises, so write and writeln either return the full length or do not return.
    if (written != static_cast<int64_t>(bytes.size()))
        Fail(kWriteError);
    return written;
}

void TJFileObject::M_write(TJValueList* args, TJValue& result)
{
    if (!HasArg(args, 0))
        Fail(kWriteError);
    result.SetDouble(static_cast<double>(WriteBytes(ArgString(args, 0))));
}

void TJFileObject::M_writeln(TJValueList* args, TJValue& result)
{
    if (!HasArg(args, 0))
        Fail(kWriteError);
    // Lines end with CR LF, and the count includes them: writeln("abc") returns 5.
    result.SetDouble(static_cast<double>(WriteBytes(ArgString(args, 0) + "\r\n")));
}

void TJFileObject::M_eof(TJValueList*, TJValue& result)
{
    if (!m_Stream.IsOpen())
        Fail(kEofError);
    // Seeking 0 from the current position reads the position without moving it.
    int64_t position = m_Stream.Seek(0, SEEK_CUR);
    int64_t size = m_Stream.Size();
    if (position < 0 || size < 0)
        Fail(kEofError);
    // Also true when a seek has put the position past the end.
    result.SetBool(position >= size);
}

void TJFileObject::M_seek(TJValueList* args, TJValue& result)
{
    if (!m_Stream.IsOpen() || !HasArg(args, 0))
        Fail(kSeekError);
    double target = ArgNumber(args, 0);
    // The negated range test rejects NaN and values whose conversion to int64_t would overflow.
    if (!(target > -9.0e18 && target < 9.0e18))
        Fail(kSeekError);
    int64_t offset = static_cast<int64_t>(target);
    // A negative offset counts from the end, so -10 is 10 bytes before it; 0 or more counts from
    // the start. The conversion truncates toward zero, so -0.5 becomes 0.
    int64_t position = offset < 0 ? m_Stream.Seek(offset, SEEK_END) : m_Stream.Seek(offset, SEEK_SET);
    if (position < 0)
        Fail(kSeekError);
    // Returns the new position, counted from the start of the file.
    result.SetDouble(static_cast<double>(position));
}

void TJFileObject::M_exists(TJValueList*, TJValue& result) { result.SetBool(FileExists(OsName())); }

void TJFileObject::M_remove(TJValueList*, TJValue& result)
{
    // An open stream is closed first, so this object's own handle is released before the delete.
    m_Stream.Close();
    if (!DeleteFileAt(OsName()))
        Fail(kRemoveError);
    result.SetBool(true);
}

void TJFileObject::M_renameTo(TJValueList* args, TJValue& result)
{
    m_Stream.Close();
    if (!HasArg(args, 0))
        Fail(kRenameError);
    std::string target = ArgString(args, 0);
    // The source must exist as a file; the target name is passed as given, not resolved.
    if (!FileExists(OsName()) || !MovePath(OsName(), Cp932ToUtf8(target)))
        Fail(kRenameError);
    // Only a successful move changes the stored name.
    m_Filename = target;
    result.SetBool(true);
}

void TJFileObject::M_copyTo(TJValueList* args, TJValue& result)
{
    m_Stream.Close();
    // The stored name stays the source's; the stream is closed even when the copy then fails.
    if (!HasArg(args, 0) || !CopyFileTo(OsName(), Cp932ToUtf8(ArgString(args, 0))))
        Fail(kCopyError);
    result.SetBool(true);
}

void TJFileObject::M_canRead(TJValueList*, TJValue& result)
{
    // True only for an open file whose mode lacks write; canWrite is its opposite for an open
    // file, and both are false when closed.
    result.SetBool(m_Stream.IsOpen() && (m_Stream.Mode() & kFileModeWrite) == 0);
}

void TJFileObject::M_canWrite(TJValueList*, TJValue& result)
{
    result.SetBool(m_Stream.IsOpen() && (m_Stream.Mode() & kFileModeWrite) != 0);
}

void TJFileObject::M_extractName(TJValueList*, TJValue& result)
{
    result.SetString(FilePath::ExtractName(m_Filename));
}

void TJFileObject::M_extractPath(TJValueList*, TJValue& result)
{
    result.SetString(FilePath::ExtractPath(m_Filename));
}

void TJFileObject::M_extractDir(TJValueList*, TJValue& result) { result.SetString(FilePath::ExtractDir(m_Filename)); }

// Paths here have no drives, so the drive is always "".
void TJFileObject::M_extractDrive(TJValueList*, TJValue& result) { result.SetString(std::string()); }

void TJFileObject::M_extractExt(TJValueList*, TJValue& result) { result.SetString(FilePath::ExtractExt(m_Filename)); }

void TJFileObject::M_changeExt(TJValueList* args, TJValue& result)
{
    if (!HasArg(args, 0)) {
        result.SetNull();
        return;
    }
    // A non-string argument becomes "", so the extension is simply removed.
    std::string ext = IsStringLike((*args)[0]) ? ValueToString((*args)[0]) : std::string();
    result.SetString(FilePath::ChangeExt(m_Filename, ext));
}

void TJFileObject::M_expandUNCFilename(TJValueList*, TJValue& result)
{
    // The name is resolved against the current folder on each call; the stored name stays as
    // given.
    result.SetString(Utf8ToCp932(FullPath(OsName())));
}

void TJFileObject::M_extractShortPathName(TJValueList*, TJValue& result)
{
    // Linux has no short names: the full path of a file that exists.
    std::string name = OsName();
    // Folders count too: an existing folder gives its full path, and a missing name gives "".
    bool exists = FileExists(name) || DirectoryExists(name);
    result.SetString(exists ? Utf8ToCp932(FullPath(name)) : std::string());
}
