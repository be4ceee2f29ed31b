// file_object_test.cpp - File and Directory against a scratch folder: byte-exact reading and writing, the error
// messages, sharing, names in CP932, listings, searches, and the trash.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "builtins/date_object.h"
#include "core/errors.h"
#include "fakes/test_engine.h"
#include "host/directory_object.h"
#include "host/file_object.h"
#include "host/strings_object.h"
#include "platform/codepage.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own folder from mkdtemp; m_Dir ends in "/" so PathOf can simply append a
// name, and TearDown deletes the folder with everything in it.
class FileObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char name[] = "/tmp/qv_files_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        m_Dir = std::string(name) + "/";
    }
    void TearDown() override { fs::remove_all(m_Dir); }

    std::string PathOf(const std::string& name) const { return m_Dir + name; }

    void WriteFile(const std::string& name, const std::string& bytes) const
    {
        std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    std::string ReadFile(const std::string& path) const
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }

    // The name is passed as the only constructor argument, as a script would pass it.
    template <class T>
    T* Make(const std::string& name)
    {
        TJValueList args;
        args.Add(TJValue::String(name));
        T* object = engine.Make<T>(&args);
        return object;
    }
    TJFileObject* NewFile(const std::string& name) { return Make<TJFileObject>(PathOf(name)); }

    // The error of a call as "KIND => MESSAGE", or "" when it succeeds.
    static std::string CallError(TJObject* object, std::string_view method, std::initializer_list<TJValue> args = {})
    {
        try {
            CallMethod(object, method, args);
            return "";
        } catch (const EJThrow& e) {
            return e.ErrorType + " => " + e.Message;
        }
    }
    static std::string Text(TJObject* object, std::string_view method, std::initializer_list<TJValue> args = {})
    {
        TJValue v = CallMethod(object, method, args);
        // A null result becomes "<null>" so that the end of a search can be told apart from an
        // empty name.
        return v.IsNull() ? "<null>" : ValueToString(v);
    }
    static std::vector<std::string> Lines(const TJValue& v)
    {
        auto* list = dynamic_cast<TJStringsObject*>(v.ObjectValue());
        std::vector<std::string> out;
        // A value that is not a Strings object yields a marker line, so the mismatch shows up in
        // the failure instead of a null dereference.
        if (!list)
            return {"<not a Strings>"};
        for (int32_t i = 0; i < list->OwnLines().Count(); ++i)
            out.push_back(list->OwnLines().Get(i));
        return out;
    }

    // Date and Strings are registered as well because lastModified answers a Date and the listings
    // answer Strings objects.
    TTestEngine engine{{"File", ClassOf<TJFileObject>()},
                       {"Directory", ClassOf<TJDirectoryObject>()},
                       {"Strings", ClassOf<TJStringsObject>()},
                       {"Date", ClassOf<TJDateObject>()}};
    std::string m_Dir;
};

// Paths split at the last "/": ExtractPath keeps the slash, ExtractDir drops it except for the
// root, which stays "/". The extension comes from the last dot of the name part only, so "/a.b/c"
// has none, "x.tar.gz" gives ".gz", a leading-dot name is all extension, and empty input gives
// empty everywhere.
TEST(FilePathTest, HelpersSplitOnSlash)
{
    struct Case {
        const char* path;
        const char* name;
        const char* dir_path;
        const char* dir;
        const char* ext;
    };
    const Case cases[] = {
        {"/a/b.txt", "b.txt", "/a/", "/a", ".txt"},
        {"/a.b/c", "c", "/a.b/", "/a.b", ""},
        {"/x.tar.gz", "x.tar.gz", "/", "/", ".gz"},
        {"plain", "plain", "", "", ""},
        {"dir/", "", "dir/", "dir", ""},
        {"/a/.hidden", ".hidden", "/a/", "/a", ".hidden"},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FilePath::ExtractName(c.path), c.name) << c.path;
        EXPECT_EQ(FilePath::ExtractPath(c.path), c.dir_path) << c.path;
        EXPECT_EQ(FilePath::ExtractDir(c.path), c.dir) << c.path;
        EXPECT_EQ(FilePath::ExtractExt(c.path), c.ext) << c.path;
    }
    // ChangeExt replaces the extension, removes it when given "", and appends when the name has
    // none.
    EXPECT_EQ(FilePath::ChangeExt("/a/b.txt", ".bak"), "/a/b.bak");
    EXPECT_EQ(FilePath::ChangeExt("/a/b.txt", ""), "/a/b");
    EXPECT_EQ(FilePath::ChangeExt("/a.b/c", ".d"), "/a.b/c.d");
}

// "*" matches any run and "?" exactly one character, without regard to case. "*.*" also matches
// names with no dot, "readme.*" matches a bare "readme", and an empty mask matches nothing.
// "abcbc" against "a*bc" needs the star to take "bc" and not stop at the first "bc".
TEST(FileMaskTest, MatchesAsFileSearchMasks)
{
    struct Case {
        const char* name;
        const char* mask;
        bool match;
    };
    const Case cases[] = {
        {"a.txt", "*.*", true},   {"noext", "*.*", true},    {".", "*.*", true},
        {"noext", "*", true},     {"a.txt", "*.txt", true},  {"a.TXT", "*.txt", true},
        {"a.txt2", "*.txt", false}, {"ab.c", "a?.c", true},  {"a.c", "a?.c", false},
        {"abc", "a*c", true},     {"abcbc", "a*bc", true},   {"ab", "a*c", false},
        {"readme", "readme.*", true}, {"readme.md", "readme.*", true}, {"readme2", "readme.*", false},
        {"x", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
}

// readln ends lines at LF or CRLF and drops trailing spaces and tabs only on a line that has a
// break: "ab  " at end of file keeps its spaces. Once eof is true, readln answers "".
TEST_F(FileObjectTest, ReadsLinesAndBytes)
{
    struct Case {
        const char* content;
        std::vector<std::string> lines; // readln results until eof
    };
    const Case cases[] = {
        {"ab\r\ncd", {"ab", "cd"}},
        {"ab  \r\n", {"ab"}},
        {"ab  ", {"ab  "}},
        {"\n\n", {"", ""}},
        {"x\t \nlast\r\n", {"x", "last"}},
    };
    for (const Case& c : cases) {
        WriteFile("lines.txt", c.content);
        TJFileObject* f = NewFile("lines.txt");
        CallMethod(f, "open");
        std::vector<std::string> got;
        while (!CallMethod(f, "eof").BoolValue())
            got.push_back(Text(f, "readln"));
        EXPECT_EQ(got, c.lines) << c.content;
        EXPECT_EQ(Text(f, "readln"), "");
        CallMethod(f, "close");
    }

    // A line longer than one block, then a short one.
    std::string longline(10000, 'x');
    // The 10000-character line spans several read blocks, which readln has to join before it finds
    // the break.
    WriteFile("long.txt", longline + "\r\nend");
    TJFileObject* f = NewFile("long.txt");
    CallMethod(f, "open");
    EXPECT_EQ(Text(f, "readln"), longline);
    EXPECT_EQ(Text(f, "readln"), "end");

    // read(n), read() and seek over bytes including NUL.
    std::string bytes("0123\0" "56789", 10);
    WriteFile("bytes.bin", bytes);
    f = NewFile("bytes.bin");
    CallMethod(f, "open");
    // read(5) returns five bytes with the NUL at index 4 kept, and read() with no count returns
    // the rest.
    EXPECT_EQ(ValueToString(CallMethod(f, "read", {TJValue::Integer(5)})), bytes.substr(0, 5));
    EXPECT_EQ(ValueToString(CallMethod(f, "read")), bytes.substr(5));
    // A negative seek counts from the end, so -1 on ten bytes lands at 9, and seek answers the new
    // position.
    EXPECT_EQ(ValueToNumber(CallMethod(f, "seek", {TJValue::Integer(-1)})), 9);
    // A count past the end returns only what is left, here one byte.
    EXPECT_EQ(Text(f, "read", {TJValue::Integer(100)}), "9");
    EXPECT_TRUE(CallMethod(f, "eof").BoolValue());
    EXPECT_EQ(ValueToNumber(CallMethod(f, "seek", {TJValue::Integer(2)})), 2);
    EXPECT_EQ(Text(f, "read", {TJValue::Integer(2)}), "23");
    TJValue length;
    f->GetMember("length", false, length, nullptr);
    EXPECT_EQ(ValueToNumber(length), 10);
}

TEST_F(FileObjectTest, WritesOverwriteWithoutTruncating)
{
    WriteFile("w.txt", "abcdefgh");
    TJFileObject* f = NewFile("w.txt");
    // "W" opens for writing only and does not truncate: writing "XY" over "abcdefgh" keeps
    // "cdefgh".
    EXPECT_TRUE(CallMethod(f, "open", {TJValue::String("W")}).BoolValue());
    EXPECT_TRUE(CallMethod(f, "canWrite").BoolValue());
    EXPECT_FALSE(CallMethod(f, "canRead").BoolValue());
    EXPECT_EQ(ValueToNumber(CallMethod(f, "write", {TJValue::String("XY")})), 2);
    // A write-only file reads nothing.
    EXPECT_EQ(Text(f, "read", {TJValue::Integer(3)}), "");
    CallMethod(f, "seek", {TJValue::Integer(-1)});
    // After seek(-1) at position 7, writeln writes "x\r\n" and answers 3, replacing "h" and
    // extending the file to "XYcdefgx\r\n".
    EXPECT_EQ(ValueToNumber(CallMethod(f, "writeln", {TJValue::String("x")})), 3);
    EXPECT_TRUE(CallMethod(f, "flush").BoolValue());
    EXPECT_TRUE(CallMethod(f, "close").BoolValue());
    // A second close, and a flush on a closed file, answer false.
    EXPECT_FALSE(CallMethod(f, "close").BoolValue());
    EXPECT_FALSE(CallMethod(f, "flush").BoolValue());
    EXPECT_EQ(ReadFile(PathOf("w.txt")), "XYcdefgx\r\n");

    // Opening for writing creates a missing file empty, and closing keeps it.
    TJFileObject* fresh = NewFile("new.txt");
    // A missing file opened for writing is created, and closing it leaves an empty file.
    CallMethod(fresh, "open", {TJValue::String("wd")});
    EXPECT_TRUE(CallMethod(fresh, "isOpened").BoolValue());
    CallMethod(fresh, "close");
    EXPECT_TRUE(fs::exists(PathOf("new.txt")));
    EXPECT_EQ(fs::file_size(PathOf("new.txt")), 0u);
}

TEST_F(FileObjectTest, FailuresNameTheFile)
{
    WriteFile("there.txt", "1234");
    TJFileObject* missing = NewFile("missing.txt");
    TJFileObject* closed = NewFile("there.txt");
    const std::string m = PathOf("missing.txt"), t = PathOf("there.txt");
    struct Case {
        TJFileObject* file;
        const char* method;
        std::vector<TJValue> args;
        std::string error;
    };
    const Case cases[] = {
        {missing, "open", {}, "EFileError => can not open: " + m},
        {missing, "open", {TJValue::String("r")}, "EFileError => can not open: " + m},
        {closed, "read", {}, "EFileError => read error: " + t},
        {closed, "readln", {}, "EFileError => read error: " + t},
        {closed, "write", {TJValue::String("x")}, "EFileError => write error: " + t},
        {closed, "writeln", {TJValue::String("x")}, "EFileError => write error: " + t},
        {closed, "eof", {}, "EFileError => eof error: " + t},
        {closed, "seek", {TJValue::Integer(0)}, "EFileError => seek error: " + t},
        {missing, "remove", {}, "EFileError => remove error: " + m},
        {missing, "renameTo", {TJValue::String(PathOf("x"))}, "EFileError => rename error: " + m},
        {closed, "renameTo", {}, "EFileError => rename error: " + t},
        {missing, "copyTo", {TJValue::String(PathOf("x"))}, "EFileError => copy error: " + m},
        {closed, "copyTo", {}, "EFileError => copy error: " + t},
        // Copying a file onto itself would truncate it first.
        {closed, "copyTo", {TJValue::String(m_Dir + "./there.txt")}, "EFileError => copy error: " + t},
        // A copy the device cannot take is not reported as done.
        {closed, "copyTo", {TJValue::String("/dev/full")}, "EFileError => copy error: " + t},
    };
    // The calls go through GetMember and InvokeNative directly so that the vector of arguments,
    // including an empty one, can be passed. Each message ends with the file's full path.
    for (const Case& c : cases) {
        TJValue f;
        c.file->GetMember(c.method, false, f, nullptr);
        TJValueList list;
        for (const TJValue& a : c.args)
            list.Add(a);
        std::string error;
        try {
            TJValue result;
            f.Func()->InvokeNative(&list, result);
        } catch (const EJThrow& e) {
            error = e.ErrorType + " => " + e.Message;
        }
        EXPECT_EQ(error, c.error) << c.method;
    }
    // None of the failed calls changed the file, not even the copy onto itself spelled with "./".
    EXPECT_EQ(ReadFile(t), "1234");

    // On an open file: read(0), write and seek without argument; a folder does not open.
    CallMethod(closed, "open");
    EXPECT_EQ(CallError(closed, "read", {TJValue::Integer(0)}), "EFileError => read error: " + t);
    EXPECT_EQ(CallError(closed, "write"), "EFileError => write error: " + t);
    EXPECT_EQ(CallError(closed, "seek"), "EFileError => seek error: " + t);
    // A folder given as a File name does not open.
    TJFileObject* folder = Make<TJFileObject>(m_Dir);
    EXPECT_EQ(CallError(folder, "open"), "EFileError => can not open: " + m_Dir);
}

TEST_F(FileObjectTest, WritesThatTheDeviceRefusesAreErrors)
{
    // /dev/full opens but refuses every write; even an empty writeln, which still writes a line
    // break, is reported as an error.
    TJFileObject* full = Make<TJFileObject>("/dev/full");
    CallMethod(full, "open", {TJValue::String("w")});
    EXPECT_EQ(CallError(full, "write", {TJValue::String("data")}), "EFileError => write error: /dev/full");
    EXPECT_EQ(CallError(full, "writeln", {TJValue::String("")}), "EFileError => write error: /dev/full");
}

TEST_F(FileObjectTest, DenyWriteExcludesWriters)
{
    WriteFile("shared.txt", "x");
    TJFileObject* reader = NewFile("shared.txt");
    TJFileObject* other = NewFile("shared.txt");
    TJFileObject* writer = NewFile("shared.txt");
    // The default open reads and denies writing. Another "rd" reader is let in, but a "w" writer
    // is refused while a deny-write holder is open.
    CallMethod(reader, "open"); // read, deny write
    EXPECT_TRUE(CallMethod(other, "open", {TJValue::String("rd")}).BoolValue());
    EXPECT_NE(CallError(writer, "open", {TJValue::String("w")}), "");
    CallMethod(reader, "close");
    CallMethod(other, "close");
    // With the readers closed the writer gets in, and a deny-write open is then refused while a
    // plain "r" reader can still share.
    EXPECT_TRUE(CallMethod(writer, "open", {TJValue::String("w")}).BoolValue());
    EXPECT_NE(CallError(reader, "open"), "");
    // A plain reader shares with the writer.
    EXPECT_TRUE(CallMethod(other, "open", {TJValue::String("r")}).BoolValue());
}

TEST_F(FileObjectTest, StreamWritesDoNotInterleave)
{
    // Two threads write whole blocks through one stream; every block lands in one piece.
    constexpr int kBlocks = 200;
    constexpr size_t kBlockSize = 8192;
    TSafeFileStream stream;
    // Each block is 8192 bytes; 2 threads times 200 blocks gives a file of 3,276,800 bytes.
    ASSERT_TRUE(stream.Open(PathOf("threads.bin"), kFileModeWrite));
    auto writer = [&stream](char fill) {
        std::string block(kBlockSize, fill);
        for (int i = 0; i < kBlocks; ++i)
            ASSERT_EQ(stream.Write(block.data(), static_cast<int64_t>(block.size())), static_cast<int64_t>(kBlockSize));
    };
    std::thread a(writer, 'a'), b(writer, 'b');
    a.join();
    b.join();
    ASSERT_TRUE(stream.Close());
    std::string all = ReadFile(PathOf("threads.bin"));
    ASSERT_EQ(all.size(), 2 * kBlocks * kBlockSize);
    // Whole blocks written one after another start at multiples of kBlockSize, so each aligned
    // chunk must be a single repeated byte; any interleaving would mix "a" and "b" inside one
    // chunk.
    for (size_t at = 0; at < all.size(); at += kBlockSize)
        ASSERT_EQ(all.compare(at, kBlockSize, std::string(kBlockSize, all[at])), 0) << at;
}

TEST_F(FileObjectTest, FileOperations)
{
    WriteFile("a.txt", "content");
    TJFileObject* f = NewFile("a.txt");
    CallMethod(f, "open");
    // Copying an open file succeeds and leaves it closed.
    EXPECT_TRUE(CallMethod(f, "copyTo", {TJValue::String(PathOf("b.txt"))}).BoolValue());
    EXPECT_FALSE(CallMethod(f, "isOpened").BoolValue());
    EXPECT_EQ(ReadFile(PathOf("b.txt")), "content");
    // Copying replaces an existing file.
    WriteFile("c.txt", "much longer old content");
    // The copy replaces the longer existing file entirely, with no old tail left over.
    CallMethod(f, "copyTo", {TJValue::String(PathOf("c.txt"))});
    EXPECT_EQ(ReadFile(PathOf("c.txt")), "content");

    // renameTo moves the file and the object follows the new name.
    EXPECT_TRUE(CallMethod(f, "renameTo", {TJValue::String(PathOf("d.txt"))}).BoolValue());
    EXPECT_EQ(f->GetFilename(), PathOf("d.txt"));
    EXPECT_FALSE(fs::exists(PathOf("a.txt")));
    EXPECT_TRUE(CallMethod(f, "exists").BoolValue());
    TJValue length;
    f->GetMember("length", false, length, nullptr);
    EXPECT_EQ(ValueToNumber(length), 7);
    EXPECT_TRUE(CallMethod(f, "remove").BoolValue());
    EXPECT_FALSE(CallMethod(f, "exists").BoolValue());
    // After removal, length reads 0 instead of failing.
    f->GetMember("length", false, length, nullptr);
    EXPECT_EQ(ValueToNumber(length), 0);
    // A folder is not a file.
    EXPECT_FALSE(CallMethod(Make<TJFileObject>(m_Dir), "exists").BoolValue());
}

TEST_F(FileObjectTest, LastModifiedIsADate)
{
    WriteFile("t.txt", "x");
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 250000000}};
    // The second timespec is the modification time, 1000000000 s plus 250000000 ns, so the Date
    // must keep the fraction: 1000000000.25.
    ASSERT_EQ(utimensat(AT_FDCWD, PathOf("t.txt").c_str(), times, 0), 0);
    TJFileObject* f = NewFile("t.txt");
    TJValue value;
    f->GetMember("lastModified", false, value, nullptr);
    auto* date = dynamic_cast<TJDateObject*>(value.ObjectValue());
    ASSERT_NE(date, nullptr);
    EXPECT_NEAR(date->UnixTime(), 1000000000.25, 0.001);

    // A missing file answers the current time.
    TJFileObject* missing = NewFile("none");
    missing->GetMember("lastModified", false, value, nullptr);
    date = dynamic_cast<TJDateObject*>(value.ObjectValue());
    ASSERT_NE(date, nullptr);
    // The five-second margin allows for the time between the call and this check.
    EXPECT_NEAR(date->UnixTime(), static_cast<double>(time(nullptr)), 5);
}

TEST_F(FileObjectTest, NamesReachTheSystemAsUtf8)
{
    const std::string utf8 = "\xE6\x97\xA5\xE6\x9C\xAC.txt"; // 日本.txt
    // The object is given the name in CP932 and must convert it to UTF-8 for the system, while the
    // written bytes pass through untouched.
    TJFileObject* f = Make<TJFileObject>(Utf8ToCp932(PathOf(utf8)));
    CallMethod(f, "open", {TJValue::String("w")});
    CallMethod(f, "write", {TJValue::String("\x93\xfa")}); // bytes are written as they are
    CallMethod(f, "close");
    EXPECT_EQ(ReadFile(PathOf(utf8)), "\x93\xfa");

    TJDirectoryObject* dir = Make<TJDirectoryObject>(m_Dir);
    // Listings convert back: findFiles returns full paths in CP932, findFirstFile a bare name in
    // CP932.
    EXPECT_EQ(Lines(CallMethod(dir, "findFiles")), std::vector<std::string>{Utf8ToCp932(PathOf(utf8))});
    EXPECT_EQ(Text(dir, "findFirstFile"), Utf8ToCp932(utf8));

    // A name with a NUL byte names nothing.
    TJFileObject* nul = Make<TJFileObject>(PathOf(std::string("a\0b", 3)));
    // Opening fails and no file "a" appears, so the name is not cut short at the NUL.
    EXPECT_NE(CallError(nul, "open", {TJValue::String("w")}), "");
    EXPECT_FALSE(fs::exists(PathOf("a")));
}

TEST_F(FileObjectTest, DirectoryNamesAreFullWithASlash)
{
    struct Case {
        std::string given;
        std::string dirname;
    };
    // Relative names resolve against the process's current folder.
    const std::string cwd = fs::current_path().string();
    // Folder names come out absolute, with "." and ".." and doubled slashes removed, ending in
    // exactly one slash; an empty name stays empty.
    const Case cases[] = {
        {"/tmp", "/tmp/"},
        {"/tmp/", "/tmp/"},
        {"/tmp/./x/../y", "/tmp/y/"},
        {"//usr//lib", "/usr/lib/"},
        {"/", "/"},
        {"rel", cwd + "/rel/"},
        {".", cwd + "/"},
        {"", ""},
    };
    for (const Case& c : cases) {
        TJDirectoryObject* dir = Make<TJDirectoryObject>(c.given);
        EXPECT_EQ(dir->GetDirname(), c.dirname) << c.given;
    }
    TJDirectoryObject* tmp = Make<TJDirectoryObject>("/tmp");
    // excludePathDelimiter drops the final slash, except on the root, which stays "/".
    EXPECT_EQ(Text(tmp, "excludePathDelimiter"), "/tmp");
    EXPECT_EQ(Text(tmp, "includePathDelimiter"), "/tmp/");
    EXPECT_EQ(Text(Make<TJDirectoryObject>("/"), "excludePathDelimiter"), "/");
    // Without argument: the current folder; writing the name normalises it.
    TJDirectoryObject* current = engine.Make<TJDirectoryObject>();
    EXPECT_EQ(current->GetDirname(), cwd + "/");
    current->SetMember("path", TJValue::String("/tmp/../tmp"), nullptr, false);
    EXPECT_EQ(current->GetDirname(), "/tmp/");
}

TEST_F(FileObjectTest, DirectoryMakeListRemove)
{
    TJDirectoryObject* nested = Make<TJDirectoryObject>(PathOf("a/b/c"));
    EXPECT_FALSE(CallMethod(nested, "exists").BoolValue());
    // make creates every missing parent and also answers true when the folder already exists.
    EXPECT_TRUE(CallMethod(nested, "make").BoolValue());
    EXPECT_TRUE(CallMethod(nested, "make").BoolValue()); // an existing folder is fine
    EXPECT_TRUE(fs::is_directory(PathOf("a/b/c")));
    WriteFile("a/one.txt", "1");
    WriteFile("a/two.log", "2");

    TJDirectoryObject* a = Make<TJDirectoryObject>(PathOf("a"));
    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    TJValue value;
    a->GetMember("files", false, value, nullptr);
    // files lists full paths of regular files only and directories only subfolders; the listing
    // order is not fixed, so files is sorted before comparing.
    EXPECT_EQ(sorted(Lines(value)), (std::vector<std::string>{PathOf("a/one.txt"), PathOf("a/two.log")}));
    a->GetMember("directories", false, value, nullptr);
    EXPECT_EQ(Lines(value), std::vector<std::string>{PathOf("a/b")});
    EXPECT_EQ(Lines(CallMethod(a, "findFiles", {TJValue::String("*.log")})),
              std::vector<std::string>{PathOf("a/two.log")});

    // A missing folder lists nothing.
    TJDirectoryObject* none = Make<TJDirectoryObject>(PathOf("none"));
    // A folder that does not exist lists nothing instead of failing.
    none->GetMember("files", false, value, nullptr);
    EXPECT_TRUE(Lines(value).empty());
    none->GetMember("directories", false, value, nullptr);
    EXPECT_TRUE(Lines(value).empty());

    // A folder that is not empty cannot be removed; a file in the way cannot be made a folder.
    EXPECT_EQ(CallError(a, "remove"), "EDirectoryError => remove error: " + PathOf("a/"));
    TJDirectoryObject* blocked = Make<TJDirectoryObject>(PathOf("a/one.txt/sub"));
    EXPECT_EQ(CallError(blocked, "make"), "EDirectoryError => make error: " + PathOf("a/one.txt/sub/"));
    EXPECT_EQ(CallError(Make<TJDirectoryObject>(""), "make"), "EDirectoryError => make error: ");
    EXPECT_TRUE(CallMethod(nested, "remove").BoolValue());
    EXPECT_FALSE(fs::exists(PathOf("a/b/c")));

    // Renaming moves the folder and follows it.
    TJDirectoryObject* b = Make<TJDirectoryObject>(PathOf("a/b"));
    // renameTo moves the folder and the object takes the new name.
    EXPECT_TRUE(CallMethod(b, "renameTo", {TJValue::String(PathOf("moved"))}).BoolValue());
    EXPECT_EQ(b->GetDirname(), PathOf("moved/"));
    EXPECT_TRUE(fs::is_directory(PathOf("moved")));
    EXPECT_EQ(CallError(none, "renameTo", {TJValue::String(PathOf("x"))}),
              "EDirectoryError => rename error: " + PathOf("none/"));

    // clear(false) deletes everything inside and keeps the folder.
    CallMethod(a, "clear", {TJValue::Bool(false)});
    EXPECT_TRUE(fs::is_directory(PathOf("a")));
    EXPECT_TRUE(fs::is_empty(PathOf("a")));
    CallMethod(none, "clear", {TJValue::Bool(false)});
    EXPECT_FALSE(fs::exists(PathOf("none")));
}

TEST_F(FileObjectTest, SearchesWalkTheEntries)
{
    fs::create_directory(PathOf("sub"));
    WriteFile("f.txt", "");
    WriteFile("g.dat", "");
    TJDirectoryObject* dir = Make<TJDirectoryObject>(m_Dir);
    // A continuation with no search started fails and names the folder.
    for (const char* method : {"findNext", "findNextFile", "findNextDir"})
        EXPECT_EQ(CallError(dir, method), std::string("EDirectoryError => ") + method + " error: " + m_Dir);

    // walk starts a search with an optional mask and follows it until the null answer; the names
    // are sorted because entry order is not fixed.
    auto walk = [&](const char* first, const char* next, std::initializer_list<TJValue> mask) {
        std::vector<std::string> names;
        for (std::string name = Text(dir, first, mask); name != "<null>"; name = Text(dir, next))
            names.push_back(name);
        std::sort(names.begin(), names.end());
        return names;
    };
    using V = std::vector<std::string>;
    // General and folder searches include "." and "..". A file search continued with plain
    // findNext still returns only files, and the mask given to findFirst limits what the later
    // calls return.
    EXPECT_EQ(walk("findFirst", "findNext", {}), (V{".", "..", "f.txt", "g.dat", "sub"}));
    EXPECT_EQ(walk("findFirstFile", "findNextFile", {}), (V{"f.txt", "g.dat"}));
    EXPECT_EQ(walk("findFirstFile", "findNext", {}), (V{"f.txt", "g.dat"}));
    EXPECT_EQ(walk("findFirstDir", "findNextDir", {}), (V{".", "..", "sub"}));
    EXPECT_EQ(walk("findFirst", "findNextFile", {TJValue::String("*.txt")}), (V{"f.txt"}));
    EXPECT_EQ(walk("findFirst", "findNext", {TJValue::String("nothing*")}), V{});
    // After findClose, findNext fails again.
    CallMethod(dir, "findClose");
    EXPECT_NE(CallError(dir, "findNext"), "");
}

TEST_F(FileObjectTest, ClearMovesToTheTrash)
{
    // XDG_DATA_HOME is pointed into the scratch folder so the trash is made under it at "Trash",
    // and the old value is put back at the end.
    const std::string trash_home = PathOf("data");
    const char* old = getenv("XDG_DATA_HOME");
    std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", trash_home.c_str(), 1);

    fs::create_directories(PathOf("work/sub"));
    WriteFile("work/a b%.txt", "keep me");
    WriteFile("work/sub/inner", "inner");
    TJDirectoryObject* work = Make<TJDirectoryObject>(PathOf("work"));
    // clear() with no argument moves the entries to the trash, subfolders whole, and returns the
    // directory object itself.
    TJValue result = CallMethod(work, "clear");
    EXPECT_EQ(result.ObjectValue(), work);
    EXPECT_TRUE(fs::is_empty(PathOf("work")));
    EXPECT_EQ(ReadFile(trash_home + "/Trash/files/a b%.txt"), "keep me");
    EXPECT_EQ(ReadFile(trash_home + "/Trash/files/sub/inner"), "inner");
    std::string info = ReadFile(trash_home + "/Trash/info/a b%.txt.trashinfo");
    // The info file starts with the original path percent-encoded (space to %20, "%" to %25),
    // followed by the deletion date; rfind at position 0 checks only that prefix.
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + PathOf("work/a%20b%25.txt") + "\nDeletionDate=", 0), 0u) << info;

    // A second entry of the same name gets a free one.
    WriteFile("work/a b%.txt", "second");
    // clear(true) also moves to the trash; the name is taken, so the entry and its info file both
    // get ".2" appended.
    CallMethod(work, "clear", {TJValue::Bool(true)});
    EXPECT_EQ(ReadFile(trash_home + "/Trash/files/a b%.txt.2"), "second");
    EXPECT_TRUE(fs::exists(trash_home + "/Trash/info/a b%.txt.2.trashinfo"));

    if (old)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

} // namespace
