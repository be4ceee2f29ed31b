// dialogs_test.cpp - the console and scripted dialogs behind the launcher's comment prompt.
#include "platform/dialogs.h"
#include "platform/dialogs_scripted.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

// A console dialog fed through pipes: what the user types goes in, what the terminal shows comes out.
class ConsoleDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(pipe(m_In), 0);
        ASSERT_EQ(pipe(m_Out), 0);
    }
    void TearDown() override
    {
        for (int* fd : {&m_In[0], &m_In[1], &m_Out[0], &m_Out[1]}) {
            if (*fd >= 0)
                close(*fd);
            *fd = -1;
        }
    }

    // Types `typed` (then ends the input when `end` is set) and asks once.
    bool Ask(const std::string& typed, bool end, std::string& value)
    {
        EXPECT_EQ(write(m_In[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
        if (end) {
            close(m_In[1]);
            m_In[1] = -1;
        }
        TConsoleDialogs dialogs(m_In[0], m_Out[1]);
        return dialogs.InputQuery("\x83\x52\x83\x81\x83\x93\x83\x67", "Prompt", value);  // caption コメント
    }

    std::string Shown()
    {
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
    char rest[8] = {};
    EXPECT_EQ(read(m_In[0], rest, 5), 5);
    EXPECT_EQ(std::string(rest), "next\n");
}

TEST_F(ConsoleDialogTest, EmptyLineConfirmsTheInitialValue)
{
    std::string value = "keep";
    EXPECT_TRUE(Ask("\n", false, value));
    EXPECT_EQ(value, "keep");
    EXPECT_NE(Shown().find("Prompt [keep]: "), std::string::npos);
}

TEST_F(ConsoleDialogTest, EndOfInputCancels)
{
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
    EXPECT_TRUE(Ask("\x83\x5C\n", false, value));
    EXPECT_EQ(value, "\x83\x5C");
}

TEST(ScriptedDialogs, AnswersInOrderThenCancels)
{
    TScriptedDialogs dialogs;
    dialogs.PushAnswer("first");
    dialogs.PushAnswer(std::nullopt);
    std::string value = "init";
    EXPECT_TRUE(dialogs.InputQuery("c", "p", value));
    EXPECT_EQ(value, "first");
    EXPECT_FALSE(dialogs.InputQuery("c", "p", value));
    EXPECT_EQ(value, "first");
    EXPECT_FALSE(dialogs.InputQuery("c2", "p2", value));
    ASSERT_EQ(dialogs.Queries().size(), 3u);
    EXPECT_EQ(dialogs.Queries()[0].initial, "init");
    EXPECT_EQ(dialogs.Queries()[2].caption, "c2");
}

}  // namespace
