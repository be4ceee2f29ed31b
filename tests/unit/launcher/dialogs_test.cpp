// dialogs_test.cpp - the console and scripted dialogs: the launcher's comment prompt, message boxes, text areas.
#include "platform/dialogs.h"
#include "fakes/dialogs_scripted.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A console dialog fed through pipes: what the user types goes in, what the terminal shows comes out.
class ConsoleDialogTest : public ::testing::Test
{
protected:
    // m_In carries what the user types into the dialog and m_Out what the dialog writes to the
    // terminal. Index 0 is each pipe's read end and 1 its write end.
    void SetUp() override
    {
        ASSERT_EQ(pipe(m_In), 0);
        ASSERT_EQ(pipe(m_Out), 0);
    }
    void TearDown() override
    {
        // Each descriptor is closed once and then set to -1. Tests can therefore call TearDown and
        // SetUp to renew the pipes, and the framework's own TearDown afterwards closes nothing
        // twice.
        for (int* fd : {&m_In[0], &m_In[1], &m_Out[0], &m_Out[1]}) {
            if (*fd >= 0)
                close(*fd);
            *fd = -1;
        }
    }

    // Types `typed` (then ends the input when `end` is set) and asks once.
    bool Ask(const std::string& typed, bool end, std::string& value)
    {
        Type(typed, end);
        TConsoleDialogs dialogs(m_In[0], m_Out[1]);
        return dialogs.InputQuery("\x83\x52\x83\x81\x83\x93\x83\x67", "Prompt", value);  // caption コメント
    }

    void Type(const std::string& typed, bool end)
    {
        EXPECT_EQ(write(m_In[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
        if (end) {
            // Closing the write end lets the dialog's next read see end of input.
            close(m_In[1]);
            m_In[1] = -1;
        }
    }

    // Each call makes a new dialog on the same pipes.
    TConsoleDialogs Dialogs() { return TConsoleDialogs(m_In[0], m_Out[1]); }

    std::string Shown()
    {
        // The output write end is closed first, so the read loop stops at end of file. After this
        // no dialog can write, so Shown is called last.
        close(m_Out[1]);
        m_Out[1] = -1;
        std::string text;
        char buf[256];
        ssize_t n;
        while ((n = read(m_Out[0], buf, sizeof buf)) > 0)
            text.append(buf, static_cast<size_t>(n));
        return text;
    }

    int m_In[2] = {-1, -1};
    int m_Out[2] = {-1, -1};
};

TEST_F(ConsoleDialogTest, ReadsOneLineAsCp932)
{
    std::string value;
    // "日本" typed in UTF-8, then a second line that belongs to someone else.
    EXPECT_TRUE(Ask("\xE6\x97\xA5\xE6\x9C\xAC\r\nnext\n", false, value));
    EXPECT_EQ(value, "\x93\xFA\x96\x7B");
    EXPECT_EQ(Shown(), "\xE3\x82\xB3\xE3\x83\xA1\xE3\x83\xB3\xE3\x83\x88\nPrompt: ");
    // The CR LF ended the line and is not in the value. The dialog read no further, leaving
    // "next\n" in the pipe.
    char rest[8] = {};
    EXPECT_EQ(read(m_In[0], rest, 5), 5);
    EXPECT_EQ(std::string(rest), "next\n");
}

TEST_F(ConsoleDialogTest, EmptyLineConfirmsTheInitialValue)
{
    std::string value = "keep";
    // An empty line keeps value and shows it in brackets after the prompt.
    EXPECT_TRUE(Ask("\n", false, value));
    EXPECT_EQ(value, "keep");
    EXPECT_NE(Shown().find("Prompt [keep]: "), std::string::npos);
}

TEST_F(ConsoleDialogTest, EndOfInputCancels)
{
    // Input that ends at once and input that ends in mid-line both cancel, and value keeps its old
    // text.
    for (const char* typed : {"", "unfinished"}) {
        TearDown();  // fresh pipes for each case
        SetUp();
        std::string value = "old";
        EXPECT_FALSE(Ask(typed, true, value)) << typed;
        EXPECT_EQ(value, "old");
    }
}

TEST_F(ConsoleDialogTest, NonUtf8BytesPassUnchanged)
{
    std::string value;
    // Bytes that are not valid UTF-8 are kept as typed.
    EXPECT_TRUE(Ask("\x83\x5C\n", false, value));
    EXPECT_EQ(value, "\x83\x5C");
}

TEST_F(ConsoleDialogTest, MessageBoxTakesAButtonByNameLetterOrDefault)
{
    struct TCase {
        const char* typed;
        int32_t style;
        int32_t result;
    };
    // An answer may be a button's name in any case and spacing, its first letter, or a number, as
    // "7" gives No here. Enter takes the default button, set by the 0x100 and 0x200 style bits,
    // and a default past the last button falls back to the first. Unknown answers ask again. When
    // input ends, a set with Cancel gives mrCancel, and a set without it gives the default button.
    const TCase cases[] = {
        {"\n", mbOK, mrOK},
        {"no\n", mbYesNoCancel, mrNo},
        {"  CANCEL \n", mbYesNoCancel, mrCancel},
        {"r\n", mbAbortRetryIgnore, mrRetry},
        {"\n", mbYesNo | 0x100, mrNo},          // the second button is the default
        {"\n", mbYesNo | 0x300, mrYes},         // past the last button: the first
        {"maybe\nc\nyes\n", mbYesNo, mrYes},  // unknown answers ask again
        {"7\n", mbYesNo, mrNo},
        {"", mbYesNo, mrYes},                    // end of input: no Cancel, so the default button
        {"", mbRetryCancel, mrCancel},
        {"half", mbOKCancel, mrCancel},
    };
    for (const TCase& c : cases) {
        TearDown();
        SetUp();
        // Input without a newline is also ended, so the no-answer cases see end of input.
        bool ends = std::string(c.typed).find('\n') == std::string::npos;
        Type(c.typed, ends);
        EXPECT_EQ(Dialogs().MessageBox("t", "Save?", c.style), c.result) << c.typed << " style " << c.style;
    }
    TearDown();
    SetUp();
    Type("\n", false);
    Dialogs().MessageBox("Cap", "Text", mbYesNoCancel | 0x200);
    // The caption and the text each take a line, then the buttons are joined by " / ", with the
    // default in brackets; 0x200 makes the third button the default.
    EXPECT_EQ(Shown(), "Cap\nText\nYes / No / [Cancel]: ");
}

TEST_F(ConsoleDialogTest, TextAreaReadsLinesUpToADot)
{
    std::string value = "old\r\n";
    // Lines are taken up to the lone dot, each ending in CR LF, with UTF-8 turned into CP932; the
    // empty line between them is kept.
    Type("\xE6\x97\xA5\none\n\ntwo\n.\n", false);
    EXPECT_TRUE(Dialogs().TextArea("Cap", "Label", value));
    EXPECT_EQ(value, "\x93\xFA\r\none\r\n\r\ntwo\r\n");
    std::string shown = Shown();
    // The display starts with the caption, the label and the current text, shown with LF endings.
    EXPECT_EQ(shown.rfind("Cap\nLabel\nold\n", 0), 0u) << shown;

    TearDown();
    SetUp();
    value = "keep\r\n";
    Type(".\n", false);
    EXPECT_TRUE(Dialogs().TextArea("c", "p", value));
    EXPECT_EQ(value, "keep\r\n") << "a dot at once confirms the text unchanged";

    TearDown();
    SetUp();
    // The input ends before the dot, so the dialog cancels and value is untouched.
    Type("typed but\nnot finished\n", true);
    EXPECT_FALSE(Dialogs().TextArea("c", "p", value));
    EXPECT_EQ(value, "keep\r\n");
}

TEST_F(ConsoleDialogTest, CheckListTakesItemNumbers)
{
    struct TCase {
        const char* typed;
        bool end;
        bool confirmed;
        std::vector<bool> checked;
    };
    // Item numbers count from 1 and may be split by spaces or commas in any order. The named items
    // become exactly the ticked set, and "-" clears all ticks. A number outside 1 to 3, or
    // anything that is no number, asks again.
    const TCase cases[] = {
        {"\n", false, true, {false, true, false}},               // Enter keeps the ticks
        {"1 3\n", false, true, {true, false, true}},             // exactly the items named
        {"3,1\n", false, true, {true, false, true}},
        {"-\n", false, true, {false, false, false}},             // none
        {"4\nx\n2\n", false, true, {false, true, false}},        // no such item: asked again
        {"1", true, false, {false, true, false}},                // input ends: cancelled, ticks kept
    };
    for (const TCase& c : cases) {
        TearDown();
        SetUp();
        Type(c.typed, c.end);
        std::vector<bool> checked = {false, true, false};
        int32_t index = 1;
        EXPECT_EQ(Dialogs().CheckList("Cap", "Which?", {"a", "b", "\x93\xFA"}, checked, index), c.confirmed)
            << c.typed;
        EXPECT_EQ(checked, c.checked) << c.typed;
        // The current index stays 1 in every case.
        EXPECT_EQ(index, 1);
    }
    std::string shown = Shown();
    // Each item shows its number, a ">" at the current index, [x] when ticked, and its text in
    // UTF-8. This is only the last case's output, since the pipes are new for each case.
    EXPECT_EQ(shown.rfind("Cap\nWhich?\n 1 [ ] a\n>2 [x] b\n 3 [ ] \xE6\x97\xA5\n", 0), 0u) << shown;
}

TEST_F(ConsoleDialogTest, FileDialogsTakeExistingPaths)
{
    char folder[] = "/tmp/qv_console_files_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder;
    const std::string file = dir + "/f.txt";
    // creat makes an empty file, and its descriptor is closed at once.
    close(creat(file.c_str(), 0600));
    struct TCase {
        TFileDialogKind kind;
        const char* preset;
        std::string typed;
        bool confirmed;
        std::vector<std::string> paths;
    };
    // Open wants an existing file and asks again after a missing path or a folder. Save takes any
    // path, or the preset on Enter. OpenMany gathers paths until an empty line. Folder asks again
    // after a file. Every cancelled case ends with paths empty, not "stale".
    const TCase cases[] = {
        {TFileDialogKind::fdOpen, "", file + "\n", true, {file}},
        {TFileDialogKind::fdOpen, "", dir + "/none\n" + dir + "\n" + file + "\n", true, {file}},  // asked again
        {TFileDialogKind::fdOpen, "", "\n", false, {}},                  // Enter without a preset cancels
        {TFileDialogKind::fdSave, "new.txt", "\n", true, {"new.txt"}},   // Enter takes the preset
        {TFileDialogKind::fdSave, "", dir + "/new.txt\n", true, {dir + "/new.txt"}},
        {TFileDialogKind::fdOpenMany, "", file + "\n" + file + "\n\n", true, {file, file}},
        {TFileDialogKind::fdOpenMany, "", file + "\n", false, {}},        // input ends: cancelled
        {TFileDialogKind::fdFolder, "", file + "\n" + dir + "\n", true, {dir}},
    };
    for (const TCase& c : cases) {
        TearDown();
        SetUp();
        Type(c.typed, true);
        std::vector<std::string> paths = {"stale"};
        EXPECT_EQ(Dialogs().FileDialog(c.kind, "Title", c.preset, paths), c.confirmed) << c.typed;
        EXPECT_EQ(paths, c.paths) << c.typed;
    }
    // The file and folder are outside what TearDown removes, so they are removed here.
    unlink(file.c_str());
    rmdir(folder);
}

TEST(MessageBoxRules, CloseAndAnswerResults)
{
    struct TCase {
        int32_t style;
        int32_t closed;
        const char* answer;
        int32_t answered;
    };
    // MessageCloseResult gives Cancel when the set has it and otherwise the default button.
    // MessageAnswerResult gives 0 for an answer that names no button of the set or is ambiguous,
    // like "c". Icon bits do not change the buttons.
    const TCase cases[] = {
        {mbOK, mrOK, "o", mrOK},
        {mbOK | kMessageIconExclamation, mrOK, "cancel", 0},
        {mbOKCancel | kMessageIconQuestion, mrCancel, "C", mrCancel},
        {mbAbortRetryIgnore, mrAbort, "ignore", mrIgnore},
        {mbAbortRetryIgnore | 0x200, mrIgnore, "5", mrIgnore},
        {mbYesNoCancel, mrCancel, "y", mrYes},
        {mbYesNo, mrYes, "1", 0},
        {mbYesNo | 0x100, mrNo, "No", mrNo},
        {mbRetryCancel, mrCancel, "retry", mrRetry},
        {mbCancelTryContinue, mrCancel, "c", 0},  // two buttons start with "c"
        {mbCancelTryContinue, mrCancel, "try again", mrTryAgain},
        {0x0F, mrOK, "ok", mrOK},                  // unknown button sets show OK
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(MessageCloseResult(c.style), c.closed) << c.style;
        EXPECT_EQ(MessageAnswerResult(c.style, c.answer), c.answered) << c.style << " " << c.answer;
    }
}

TEST(ScriptedDialogs, MessageBoxesAndTextAreasShareTheQueue)
{
    // Every dialog kind takes its answers from one queue, in order. PushKeep leaves the value
    // unchanged or takes the default button, and an answer that names no button closes the box,
    // which gives mrCancel here.
    TScriptedDialogs dialogs;
    dialogs.PushAnswer("No");
    dialogs.PushKeep();
    dialogs.PushAnswer("Abort");  // not a button of Yes/No/Cancel: closed without a choice
    dialogs.PushAnswer("a\r\nb");
    dialogs.PushKeep();
    EXPECT_EQ(dialogs.MessageBox("c", "t", mbYesNo | kMessageIconQuestion), mrNo);
    // The kept answer picks the default button, which 0x100 makes No.
    EXPECT_EQ(dialogs.MessageBox("c", "t", mbYesNo | 0x100), mrNo);
    EXPECT_EQ(dialogs.MessageBox("c", "t", mbYesNoCancel), mrCancel);
    std::string value = "init";
    EXPECT_TRUE(dialogs.TextArea("c", "p", value));
    EXPECT_EQ(value, "a\r\nb");
    EXPECT_TRUE(dialogs.InputQuery("c", "p", value));
    EXPECT_EQ(value, "a\r\nb");
    EXPECT_EQ(dialogs.MessageBox("c", "t", mbOKCancel), mrCancel) << "no answers left";
    // Every call is logged, the unanswered last one too, with its kind, style and initial text.
    ASSERT_EQ(dialogs.Queries().size(), 6u);
    EXPECT_EQ(dialogs.Queries()[0].kind, TScriptedDialogs::qkMessage);
    EXPECT_EQ(dialogs.Queries()[0].style, mbYesNo | kMessageIconQuestion);
    EXPECT_EQ(dialogs.Queries()[3].kind, TScriptedDialogs::qkTextArea);
    EXPECT_EQ(dialogs.Queries()[3].initial, "init");
}

TEST(ScriptedDialogs, AnswersInOrderThenCancels)
{
    TScriptedDialogs dialogs;
    dialogs.PushAnswer("first");
    // nullopt queues a cancel. Once the queue is empty, every further query also cancels, and
    // neither kind of cancel changes value.
    dialogs.PushAnswer(std::nullopt);
    std::string value = "init";
    EXPECT_TRUE(dialogs.InputQuery("c", "p", value));
    EXPECT_EQ(value, "first");
    EXPECT_FALSE(dialogs.InputQuery("c", "p", value));
    EXPECT_EQ(value, "first");
    EXPECT_FALSE(dialogs.InputQuery("c2", "p2", value));
    // Three queries are logged, each with its caption and starting value as passed.
    ASSERT_EQ(dialogs.Queries().size(), 3u);
    EXPECT_EQ(dialogs.Queries()[0].initial, "init");
    EXPECT_EQ(dialogs.Queries()[2].caption, "c2");
}

}  // namespace
