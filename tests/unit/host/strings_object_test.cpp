// strings_object_test.cpp - the Strings classes: views onto lines they do not own, errors, files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "fakes/test_engine.h"
#include "host/string_buffer_object.h"
#include "host/strings_object.h"
#include "platform/codepage.h"

namespace fs = std::filesystem;

namespace {

// Lines that live outside the script object, as a control's items do; it counts the update brackets it hears.
class TFakeLines : public TLineList
{
public:
    int32_t Count() const override { return static_cast<int32_t>(Items.size()); }
    std::string Get(int32_t index) const override
    {
        // Get, Put and Delete bound the index by Count(), so only an existing line can be reached.
        CheckIndex(index, Count());
        return Items[static_cast<size_t>(index)];
    }
    void Put(int32_t index, std::string_view line) override
    {
        CheckIndex(index, Count());
        Items[static_cast<size_t>(index)] = line;
    }
    void Insert(int32_t index, std::string_view line) override
    {
        // Insert bounds the index by Count() + 1, so it also accepts the index just past the last
        // line, which appends.
        CheckIndex(index, Count() + 1);
        Items.insert(Items.begin() + index, std::string(line));
    }
    void Delete(int32_t index) override
    {
        CheckIndex(index, Count());
        Items.erase(Items.begin() + index);
    }
    void Clear() override { Items.clear(); }
    void BeginUpdate() override { ++Updates; }
    void EndUpdate() override { --Updates, ++Ended; }

    // Updates rises on each BeginUpdate and falls on each EndUpdate, so it is 0 again once every
    // bracket is closed. Ended counts closed brackets, which lets a test tell a balanced bracket
    // from no bracket at all.
    std::vector<std::string> Items;
    int Updates = 0;
    int Ended = 0;
};

class StringsTest : public testing::Test
{
protected:
    // The engine is built with these script class names and their native classes, and every object
    // a test makes comes from it.
    TTestEngine engine{{"Strings", ClassOf<TJStringsObject>()},
                       {"StringBuffer", ClassOf<TJStringBufferObject>()},
                       {"Array", ClassOf<TTestArray>()}};

    // Fills the new list through OwnLines() directly, so the setup does not go through the script
    // methods under test.
    TJStringsObject* NewList(std::initializer_list<const char*> lines = {})
    {
        auto* list = engine.Make<TJStringsObject>();
        for (const char* line : lines)
            list->OwnLines().Add(line);
        return list;
    }
    TJBaseStringsObject* NewView(TLineList* lines)
    {
        auto* view = engine.Make<TJBaseStringsObject>();
        view->IncRef(); // held by the test, as a control holds its view; passing it as an argument must not end it
        // The view only points at the given lines. The caller keeps them alive, as each test does
        // with a local TFakeLines that outlives every use of the view.
        view->SetLines(lines);
        return view;
    }
};

// The kind and message of the script error an action raises, "kind => message"; "<none>" when it raises none.
std::string ScriptErrorOf(const std::function<void()>& action)
{
    // Only EJThrow and types derived from it are caught and turned into text. Any other exception
    // passes through to the caller.
    try {
        action();
    } catch (const EJThrow& e) {
        return e.ErrorType + " => " + e.Message;
    }
    return "<none>";
}

std::vector<std::string> LinesOf(TJBaseStringsObject* strings)
{
    std::vector<std::string> out;
    // Reads through the view's line interface rather than a script method, so it works the same
    // for owned and borrowed lines.
    for (int32_t i = 0; i < strings->Lines().Count(); ++i)
        out.push_back(strings->Lines().Get(i));
    return out;
}

// ---- Views ----

TEST_F(StringsTest, AViewWorksOnTheLinesItWasGiven)
{
    TFakeLines lines;
    lines.Items = {"one", "two"};
    TJBaseStringsObject* view = NewView(&lines);
    EXPECT_EQ(view->ScriptClassName(), "Strings");
    // add returns the index the new line took: two lines were already there, so "three" lands at
    // 2.
    EXPECT_EQ(CallMethod(view, "add", {TJValue::String("three")}).IntValue(), 2);
    CallMethod(view, "insert", {TJValue::Integer(0), TJValue::String("zero")});
    // The true argument makes this a subscript write to index 1, as the detached-view cases below
    // label such calls.
    view->SetMember("1", TJValue::String("ONE"), nullptr, true);
    EXPECT_EQ(lines.Items, (std::vector<std::string>{"zero", "ONE", "two", "three"}));
    // indexOf ignores case: "Two" finds "two", which sits at index 2 once "zero" has been inserted
    // at 0.
    EXPECT_EQ(CallMethod(view, "indexOf", {TJValue::String("Two")}).IntValue(), 2);
    // Every line, the last one included, is followed by CR LF in the string form.
    EXPECT_EQ(view->ToString(nullptr), "zero\r\nONE\r\ntwo\r\nthree\r\n");
    TJValue count;
    view->GetMember("count", false, count, nullptr);
    EXPECT_EQ(count.IntValue(), 4);

    // assign changes the lines inside one update bracket, and a view has no sorting of its own.
    CallMethod(view, "assign", {TJValue::String("x")});
    EXPECT_EQ(lines.Items, (std::vector<std::string>{"x"}));
    EXPECT_EQ(lines.Updates, 0);
    EXPECT_GE(lines.Ended, 1);
    TJValue sort;
    EXPECT_FALSE(view->GetValue("sort", sort, nullptr));
    EXPECT_FALSE(view->GetValue("sorted", sort, nullptr));
}

TEST_F(StringsTest, EveryOperationOnADetachedViewFails)
{
    TFakeLines lines;
    lines.Items = {"kept"};
    TJBaseStringsObject* view = NewView(&lines);
    // From here the view has no lines; the TFakeLines itself is left as it was.
    view->Detach();
    const std::string expected = "EStringsError => strings is null";
    // Subscript access by a method name, ["add"], counts as a line access and fails, unlike the
    // dot access checked at the end.
    const std::vector<std::pair<const char*, std::function<void()>>> actions = {
        {"add", [&] { CallMethod(view, "add", {TJValue::String("x")}); }},
        {"addStrings", [&] { CallMethod(view, "addStrings", {TJValue::String("x")}); }},
        {"assign", [&] { CallMethod(view, "assign", {TJValue::String("x")}); }},
        {"clear", [&] { CallMethod(view, "clear"); }},
        {"delete", [&] { CallMethod(view, "delete", {TJValue::Integer(0)}); }},
        {"indexOf", [&] { CallMethod(view, "indexOf", {TJValue::String("kept")}); }},
        {"insert", [&] { CallMethod(view, "insert", {TJValue::Integer(0), TJValue::String("x")}); }},
        {"loadFromFile", [&] { CallMethod(view, "loadFromFile", {TJValue::String("/dev/null")}); }},
        {"saveToFile", [&] { CallMethod(view, "saveToFile", {TJValue::String("/dev/null")}); }},
        {"toString", [&] { CallMethod(view, "toString"); }},
        {"text", [&] { TJValue v; view->GetMember("text", false, v, nullptr); }},
        {"text =", [&] { view->SetMember("text", TJValue::String("x"), nullptr, false); }},
        {"commaText", [&] { TJValue v; view->GetMember("commaText", false, v, nullptr); }},
        {"length", [&] { TJValue v; view->GetMember("length", false, v, nullptr); }},
        {"count", [&] { TJValue v; view->GetMember("count", false, v, nullptr); }},
        {"[0]", [&] { TJValue v; view->GetMember("0", true, v, nullptr); }},
        {"[\"add\"]", [&] { TJValue v; view->GetMember("add", true, v, nullptr); }},
        {"[0] =", [&] { view->SetMember("0", TJValue::String("x"), nullptr, true); }},
        {"string form", [&] { ValueToString(TJValue::Object(view)); }},
        {"length hook", [&] { view->GetLength(); }},
    };
    // Each action must raise the same kind and message. The name is streamed so that a failure
    // says which action broke the rule.
    for (const auto& [name, action] : actions)
        EXPECT_EQ(ScriptErrorOf(action), expected) << name;
    // None of the attempts reached the lines: "kept" is still the only item.
    EXPECT_EQ(lines.Items, (std::vector<std::string>{"kept"}));

    // A detached view given to another list fails the same way, and that list keeps its lines.
    TJStringsObject* list = NewList({"mine"});
    // Here the detached view is the source, not the target. Reading it fails, and list gains or
    // loses no line.
    EXPECT_EQ(ScriptErrorOf([&] { CallMethod(list, "addStrings", {TJValue::Object(view)}); }), expected);
    EXPECT_EQ(ScriptErrorOf([&] { CallMethod(list, "assign", {TJValue::Object(view)}); }), expected);
    EXPECT_EQ(LinesOf(list), (std::vector<std::string>{"mine"}));

    // Dot access to a method still works: the object itself stays usable.
    TJValue add;
    EXPECT_NO_THROW(view->GetMember("add", false, add, nullptr));
    EXPECT_TRUE(add.IsFunction());
}

// ---- Errors ----

TEST_F(StringsTest, MethodErrorsHaveTheirKindAndText)
{
    struct TCase {
        const char* method;
        std::vector<TJValue> args;
        const char* error;
    };
    // Each method gets fewer arguments than it needs: insert gets the index without the line, and
    // assign with none reports the addStrings message.
    const TCase cases[] = {
        {"addStrings", {}, "EStringsError => addStrings error"},
        {"assign", {}, "EStringsError => addStrings error"},
        {"delete", {}, "EStringsError => delete error"},
        {"insert", {TJValue::Integer(0)}, "EStringsError => insert error"},
        {"loadFromFile", {}, "EStringsError => loadFromFile error"},
        {"saveToFile", {}, "EStringsError => saveToFile error"},
    };
    for (const TCase& c : cases) {
        // A fresh one-line list for each case keeps one failure from affecting the next.
        TJStringsObject* list = NewList({"a"});
        TJValue f;
        // The method is fetched as a function value and invoked natively, so the argument list
        // reaches it exactly as built, empty or short.
        list->GetMember(c.method, false, f, nullptr);
        TJValueList args;
        for (const TJValue& a : c.args)
            args.Add(a);
        EXPECT_EQ(ScriptErrorOf([&] {
                      TJValue result;
                      f.Func()->InvokeNative(&args, result);
                  }),
                  c.error)
            << c.method;
    }
    // addStrings with an object that is no list and not array-like.
    TJStringsObject* list = NewList({"a"});
    // A plain object has no lines and nothing array-like, so addStrings has nothing to copy and
    // raises an error instead of adding.
    TJObject* plain = engine.Make<TJObject>();
    EXPECT_EQ(ScriptErrorOf([&] { CallMethod(list, "addStrings", {TJValue::Object(plain)}); }),
              "EStringsError => addStrings error");
    EXPECT_EQ(LinesOf(list), (std::vector<std::string>{"a"}));
}

TEST_F(StringsTest, SubscriptErrorsNameTheKey)
{
    TJStringsObject* list = NewList({"a"});
    struct TCase {
        const char* key;
        bool write;
        const char* error;
    };
    // With one line only index 0 exists. 1 is past the end, -1 is not counted back from the end,
    // and a key that is no number is a key error. Each message is the key as given.
    const TCase cases[] = {
        {"1", false, "EIndexError => 1"},
        {"-1", false, "EIndexError => -1"},
        {"1", true, "EIndexError => 1"},
        {"nosuch", false, "EKeyError => nosuch"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(ScriptErrorOf([&] {
                      TJValue v = TJValue::String("x");
                      if (c.write)
                          list->SetMember(c.key, v, nullptr, true);
                      else
                          list->GetMember(c.key, true, v, nullptr);
                  }),
                  c.error)
            << c.key;
    }
    // Once the list is sorted, a subscript write fails even at index 0, which exists, with the
    // same index error, and the line stays "a".
    list->SetSorted(true);
    EXPECT_EQ(ScriptErrorOf([&] { list->SetMember("0", TJValue::String("b"), nullptr, true); }),
              "EIndexError => 0");
    EXPECT_EQ(LinesOf(list), (std::vector<std::string>{"a"}));
}

TEST_F(StringsTest, IndexFaultsOfDeleteAndInsertEndTheRun)
{
    TJStringsObject* list = NewList({"a"});
    // delete(1) and insert(2) are both past the end of a one-line list; each raises
    // EStringListError out of CallMethod.
    EXPECT_THROW(CallMethod(list, "delete", {TJValue::Integer(1)}), EStringListError);
    EXPECT_THROW(CallMethod(list, "insert", {TJValue::Integer(2), TJValue::String("x")}), EStringListError);
    list->SetSorted(true);
    // A sorted list takes no insert at a chosen place, not even at 0.
    EXPECT_THROW(CallMethod(list, "insert", {TJValue::Integer(0), TJValue::String("x")}), EStringListError);
    // None of the three failed calls changed the list.
    EXPECT_EQ(LinesOf(list), (std::vector<std::string>{"a"}));
}

// ---- Files ----

class StringsFileTest : public StringsTest
{
protected:
    void SetUp() override
    {
        // A folder per process id keeps concurrent runs apart. Removing it first clears anything
        // left by an earlier run with the same id.
        folder = fs::temp_directory_path() / ("qv_strings_test_" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    static std::string ReadBytes(const fs::path& path)
    {
        // Binary mode keeps every byte as written, CR and NUL included.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    static void WriteBytes(const fs::path& path, const std::string& bytes)
    {
        std::ofstream out(path, std::ios::binary);
        // operator<< writes the whole std::string, so embedded NUL bytes reach the file as well.
        out << bytes;
    }
    // The engine's CP932 form of a path of the test folder.
    std::string ScriptPath(const char* utf8_name) const { return Utf8ToCp932((folder / utf8_name).string()); }

    // Made anew by each SetUp and removed, with everything in it, by TearDown.
    fs::path folder;
};

TEST_F(StringsFileTest, SaveWritesEveryLineWithCrLfAndLoadSplitsAsText)
{
    // Three lines: plain text, an empty line that must survive the round trip, and bytes above
    // 0x7F that must be written unchanged.
    TJStringsObject* list = NewList({"a", "", std::string("b\x82\xA0").c_str()});
    std::string path = ScriptPath("out.txt");
    // saveToFile returns the list itself.
    EXPECT_EQ(CallMethod(list, "saveToFile", {TJValue::String(path)}).ObjectValue(), list);
    EXPECT_EQ(ReadBytes(folder / "out.txt"), "a\r\n\r\nb\x82\xA0\r\n");

    // back starts with a line of its own, so equal lines afterwards show that loadFromFile
    // replaces the contents rather than appending.
    TJStringsObject* back = NewList({"old"});
    CallMethod(back, "loadFromFile", {TJValue::String(path)});
    EXPECT_EQ(LinesOf(back), LinesOf(list));

    // Saving again truncates; an empty list writes an empty file.
    CallMethod(NewList(), "saveToFile", {TJValue::String(path)});
    EXPECT_EQ(ReadBytes(folder / "out.txt"), "");

    struct TCase {
        std::string bytes;
        std::vector<std::string> lines;
    };
    // LF, CR LF and a lone CR each end a line. A last line without an ending still counts, a final
    // ending adds no empty line, and reading stops at the first NUL. For example, "one\r\r\ntwo\n"
    // gives "one", an empty line and "two".
    const TCase loads[] = {
        {"x\ny\r\nz", {"x", "y", "z"}},
        {"one\r\r\ntwo\n", {"one", "", "two"}},
        {std::string("cut\0here\r\nmore", 15), {"cut"}},
        {"", {}},
    };
    // The same list is reloaded for each case, so each result also shows that the previous case's
    // lines are gone.
    for (const TCase& c : loads) {
        WriteBytes(folder / "in.txt", c.bytes);
        CallMethod(back, "loadFromFile", {TJValue::String(ScriptPath("in.txt"))});
        EXPECT_EQ(LinesOf(back), c.lines);
    }
}

TEST_F(StringsFileTest, FileNamesReachTheSystemAsUtf8)
{
    TJStringsObject* list = NewList({"x"});
    // The name goes in as CP932, and the file is found under its UTF-8 name, so the engine
    // converted the name back before opening.
    CallMethod(list, "saveToFile", {TJValue::String(ScriptPath("日本語.txt"))});
    EXPECT_TRUE(fs::exists(folder / "日本語.txt"));
    TJStringsObject* back = NewList();
    CallMethod(back, "loadFromFile", {TJValue::String(ScriptPath("日本語.txt"))});
    EXPECT_EQ(LinesOf(back), (std::vector<std::string>{"x"}));
}

TEST_F(StringsFileTest, FailuresAreReportedAndLeaveTheListAlone)
{
    WriteBytes(folder / "in.txt", "data");
    // The CP932 path of in.txt, then a NUL and ".bak", five bytes in all. A call that ended names
    // at the first NUL would open the existing in.txt.
    std::string nul_path = ScriptPath("in.txt") + std::string("\0.bak", 5);
    struct TCase {
        const char* method;
        std::string path;
        const char* error;
    };
    // The cases are a missing file, the test folder itself (an empty name), an empty path and the
    // NUL path for loading; then /dev/full, where every write fails for lack of space, a file in a
    // folder that does not exist, the folder itself and the NUL path for saving.
    const TCase cases[] = {
        {"loadFromFile", ScriptPath("missing.txt"), "EStringsError => loadFromFile error"},
        {"loadFromFile", ScriptPath(""), "EStringsError => loadFromFile error"}, // a folder
        {"loadFromFile", "", "EStringsError => loadFromFile error"},
        {"loadFromFile", nul_path, "EStringsError => loadFromFile error"},
        {"saveToFile", "/dev/full", "EStringsError => saveToFile error"},
        {"saveToFile", ScriptPath("no/such/folder.txt"), "EStringsError => saveToFile error"},
        {"saveToFile", ScriptPath(""), "EStringsError => saveToFile error"},
        {"saveToFile", nul_path, "EStringsError => saveToFile error"},
    };
    for (const TCase& c : cases) {
        // A fresh list per case, so each failure is shown to leave its own list at "keep".
        TJStringsObject* list = NewList({"keep"});
        EXPECT_EQ(ScriptErrorOf([&] { CallMethod(list, c.method, {TJValue::String(c.path)}); }), c.error)
            << c.method << " " << c.path;
        EXPECT_EQ(LinesOf(list), (std::vector<std::string>{"keep"}));
    }
    EXPECT_EQ(ReadBytes(folder / "in.txt"), "data"); // the path with a NUL did not reach the part before it
}

} // namespace
