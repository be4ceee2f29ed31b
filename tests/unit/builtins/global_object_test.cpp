// global_object_test.cpp - the Global object on its own: handlers, the arguments array, published properties,
// formatting and the questions its dialog functions ask.
#include "builtins/array_object.h"
#include "builtins/global_object.h"
#include "core/errors.h"
#include "core/function.h"
#include "core/object_factory.h"
#include "core/value_list.h"
#include "fakes/dialogs_scripted.h"
#include "fakes/test_engine.h"
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class GlobalObject : public testing::Test
{
protected:
    void SetUp() override
    {
        // The object is made with NewObject, not through the engine's factory. IncRef holds it for
        // the test, and TearDown's Destroy releases it.
        m_Global = NewObject<TJGlobalObject>(&m_Engine, false);
        m_Global->IncRef();
        // Every write the object makes is recorded in m_Writes in order, so tests can compare the
        // exact texts.
        m_Global->OnWrite = [this](TJGlobalObject&, const std::string& text) { m_Writes.push_back(text); };
    }
    void TearDown() override
    {
        m_Global->Destroy();
    }

    TJValue Call(const char* name, std::initializer_list<TJValue> args = {})
    {
        // Invokes the named method of the Global object with the listed arguments and returns its
        // result.
        return CallMethod(m_Global, name, args);
    }

    // Just enough engine for a Global object: a factory that knows Array.
    TTestEngine m_Engine{{"Array", ClassOf<TJArrayObject>()}};
    // Held through the reference taken in SetUp until TearDown.
    TJGlobalObject* m_Global = nullptr;
    std::vector<std::string> m_Writes;
};

TEST_F(GlobalObject, EachArgumentIsOneWrite)
{
    TJValue last = Call("println", {TJValue::String("a"), TJValue::Integer(1)});
    // Each argument gets its own write ending in CR LF, and println returns its last argument,
    // here the integer 1.
    EXPECT_EQ(m_Writes, (std::vector<std::string>{"a\r\n", "1\r\n"}));
    EXPECT_EQ(last.IntValue(), 1);
    m_Writes.clear();
    // With no arguments println writes nothing; the next comparison holds only the single write
    // from write.
    Call("println");
    Call("write", {TJValue::Bool(true)});
    // write adds no line end, and true is written as its text.
    EXPECT_EQ(m_Writes, (std::vector<std::string>{"true"}));
}

// Lines are built in a buffer kept between calls: each write holds exactly its own line, after a longer one, after a
// line too long to be kept, and when the output handler itself prints while the line is out.
TEST_F(GlobalObject, EachLineIsWrittenWhole)
{
    const std::string huge(10000, 'h');
    // The lines shrink after a longer one, go empty, jump to ten thousand characters and back, and
    // end with a double. Each must still come out as its own complete line.
    Call("println", {TJValue::String("a longer line than the next"), TJValue::String("b"), TJValue::String(""),
                     TJValue::String(huge), TJValue::String("c"), TJValue::Double(2.5)});
    EXPECT_EQ(m_Writes, (std::vector<std::string>{"a longer line than the next\r\n", "b\r\n", "\r\n", huge + "\r\n",
                                                  "c\r\n", "2.5\r\n"}));
    m_Writes.clear();
    bool nested = false;
    // The first call re-enters WriteLine before recording its own text, so "inner" is recorded
    // first and the outer line must still arrive unchanged after it.
    m_Global->OnWrite = [&](TJGlobalObject& global, const std::string& text) {
        if (!nested) {
            nested = true;
            global.WriteLine("inner");
        }
        m_Writes.push_back(text);
    };
    Call("println", {TJValue::String("outer"), TJValue::String("x")});
    // "x" triggers no nested write because the flag is already set.
    EXPECT_EQ(m_Writes, (std::vector<std::string>{"inner\r\n", "outer\r\n", "x\r\n"}));
}

TEST_F(GlobalObject, ReadingWithoutInputFails)
{
    try {
        // With no OnRead handler, any read fails with this script-visible error.
        Call("readln");
        FAIL() << "no error";
    } catch (const EJThrow& e) {
        EXPECT_EQ(e.ErrorType, "EFileError");
        EXPECT_EQ(e.Message, "read error: STDIN");
    }
    int asked = 0;
    // The handler reports what was asked in asked: the count for a counted read, or -100 as a
    // marker for a whole line.
    m_Global->OnRead = [&](TJGlobalObject&, std::string& text, bool whole_line, int32_t count) {
        asked = whole_line ? -100 : count;
        text = "abcdef";
        return true;
    };
    // The handler hands back six characters, and read(4) keeps only the first four.
    EXPECT_EQ(Call("read", {TJValue::Integer(4)}).Text(), "abcd");
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(Call("read").Text(), "abcdef");
    // read without a count asks for -1 and keeps everything the handler gave.
    EXPECT_EQ(asked, -1);
    EXPECT_EQ(Call("readln").Text(), "abcdef");
    EXPECT_EQ(asked, -100);
}

TEST_F(GlobalObject, ArgumentsKeepSingleIntegersAsItems)
{
    TJValueList args;
    args.AddInteger(5);
    // A single integer argument becomes one item of that value, not an array of that length.
    m_Global->SetArguments(args);
    auto* array = dynamic_cast<TJArrayObject*>(m_Global->Arguments());
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->Count(), 1);
    EXPECT_EQ(array->Items()[0].IntValue(), 5);
    EXPECT_FALSE(m_Engine.Factory()->HasObject(array)) << "the Global object's arrays are its own";
}

TEST_F(GlobalObject, PublishedPropertiesAndFlags)
{
    TJValue v;
    m_Global->GetMember("platform", false, v, nullptr);
    // A bare engine reports no known platform.
    EXPECT_EQ(v.Text(), "unknown");
    m_Global->GetMember("Terminated", false, v, nullptr);
    // Terminated starts true; eventLoop clears it and terminate sets it again.
    EXPECT_TRUE(v.BoolValue());
    Call("eventLoop");
    EXPECT_FALSE(m_Global->Terminated());
    Call("terminate");
    EXPECT_TRUE(m_Global->Terminated());
    m_Global->GetMember("finalizer", false, v, nullptr);
    EXPECT_NE(dynamic_cast<TJArrayObject*>(v.ObjectValue()), nullptr);
    EXPECT_EQ(Call("scriptEngineMinorVersion").NumberValue(), 3.5);
    EXPECT_FALSE(Call("doEvents").BoolValue()) << "no engine loop to turn";
    EXPECT_TRUE(Call("isUndefined", {TJValue()}).BoolValue());
    // isNull with no argument is false, while isUndefined of an undefined value is true.
    EXPECT_FALSE(Call("isNull").BoolValue());
}

TEST_F(GlobalObject, ExitAndSleepFaults)
{
    try {
        // exit unwinds by throwing EJExit with the code rather than ending the process.
        Call("exit", {TJValue::Integer(3)});
        FAIL() << "no exit";
    } catch (const EJExit& e) {
        EXPECT_EQ(e.ExitCode, 3);
    }
    // A negative wait is refused, and a zero wait returns the Global object itself.
    EXPECT_THROW(Call("sleep", {TJValue::Integer(-1)}), ERangeError);
    EXPECT_EQ(Call("sleep", {TJValue::Integer(0)}).ObjectValue(), m_Global);
}

// An installed sleep handler waits instead of the thread: it hears every positive wait, and no zero one.
TEST_F(GlobalObject, SleepGoesThroughTheHandler)
{
    std::vector<int32_t> waits;
    // The handler only records the wait, so the hour-long sleep returns at once.
    m_Engine.Services().Sleep = [&](int32_t ms) { waits.push_back(ms); };
    EXPECT_EQ(Call("sleep", {TJValue::Integer(3600000)}).ObjectValue(), m_Global);
    Call("sleep", {TJValue::Integer(0)});
    Call("sleep", {TJValue::Integer(1)});
    EXPECT_EQ(waits, (std::vector<int32_t>{3600000, 1}));
}

// Each dialog function asks its question with the application title, its style and its initial text.
TEST_F(GlobalObject, DialogQuestions)
{
    using Q = TScriptedDialogs;
    // One expected question: the dialog kind, its caption, prompt, initial text and style.
    struct TCase {
        const char* name;
        std::vector<TJValue> args;
        Q::TQueryKind kind;
        const char* caption;
        const char* prompt;
        const char* initial;
        int32_t style;
    };
    // Unless msgBox's third argument gives a caption, the default caption is used. alert and
    // confirm bring fixed styles 48 and 33, and msgBox uses its second argument or 0. prompt's
    // second argument becomes the initial text as a string, so 5 gives "5". textArea appends CR LF
    // to non-empty initial text but leaves empty text as it is.
    const TCase cases[] = {
        {"alert", {TJValue::String("hi")}, Q::qkMessage, "qvs", "hi", "", 48},
        {"confirm", {TJValue::Integer(1)}, Q::qkMessage, "qvs", "1", "", 33},
        {"msgBox", {TJValue::String("t")}, Q::qkMessage, "qvs", "t", "", 0},
        {"msgBox", {TJValue::String("t"), TJValue::Integer(0x124), TJValue::String("Cap")}, Q::qkMessage, "Cap", "t",
         "", 0x124},
        {"prompt", {TJValue::String("Name?"), TJValue::Integer(5)}, Q::qkInput, "qvs", "Name?", "5", 0},
        {"prompt", {TJValue::String("Name?")}, Q::qkInput, "qvs", "Name?", "", 0},
        {"textArea", {TJValue::String("Memo"), TJValue::String("abc")}, Q::qkTextArea, "qvs", "Memo", "abc\r\n", 0},
        {"textArea", {TJValue::String("Memo"), TJValue::String("")}, Q::qkTextArea, "qvs", "Memo", "", 0},
    };
    for (const TCase& c : cases) {
        // A fresh scripted dialog service for each case, so each call must have asked exactly one
        // question.
        TScriptedDialogs dialogs;
        m_Engine.Services().Dialogs = &dialogs;
        TJValueList list;
        for (const TJValue& a : c.args)
            list.Add(a);
        TJValue f, result;
        m_Global->GetMember(c.name, false, f, nullptr);
        // The function is fetched and invoked directly, so the case's vector of arguments can be
        // passed as it is.
        f.Func()->InvokeNative(&list, result);
        ASSERT_EQ(dialogs.Queries().size(), 1u) << c.name;
        const Q::TQuery& q = dialogs.Queries()[0];
        EXPECT_EQ(q.kind, c.kind) << c.name;
        EXPECT_EQ(q.caption, c.caption) << c.name;
        EXPECT_EQ(q.prompt, c.prompt) << c.name;
        EXPECT_EQ(q.initial, c.initial) << c.name;
        EXPECT_EQ(q.style, c.style) << c.name;
    }
}

TEST_F(GlobalObject, DialogTitleAndFaults)
{
    TScriptedDialogs dialogs;
    m_Engine.Services().Dialogs = &dialogs;
    // The application title replaces the default caption.
    m_Engine.Services().ApplicationTitle = "lofter";
    Call("alert", {TJValue::String("x")});
    ASSERT_EQ(dialogs.Queries().size(), 1u);
    EXPECT_EQ(dialogs.Queries()[0].caption, "lofter");

    // A negative style throws before anything is shown.
    EXPECT_THROW(Call("msgBox", {TJValue::String("t"), TJValue::Integer(-1)}), ERangeError);
    EXPECT_EQ(dialogs.Queries().size(), 1u) << "a refused style shows nothing";
    // The scripted dialogs answer as if closed: style 4 falls back to its default Yes, 6, and
    // style 1 gives Cancel, 2.
    EXPECT_EQ(Call("msgBox", {TJValue::String("t"), TJValue::Integer(4)}).IntValue(), 6) << "closed: the default Yes";
    EXPECT_EQ(Call("msgBox", {TJValue::String("t"), TJValue::Integer(1)}).IntValue(), 2) << "closed: Cancel";
    // A closed confirm gives false, and closed prompt and textArea dialogs give null.
    EXPECT_FALSE(Call("confirm", {TJValue::String("t")}).BoolValue());
    EXPECT_TRUE(Call("prompt", {TJValue::String("t")}).IsNull());
    EXPECT_TRUE(Call("textArea", {TJValue::String("t")}).IsNull());
    EXPECT_EQ(Call("alert").ObjectValue(), m_Global);
    // Six questions in all: the first alert, the two msgBox calls, confirm, prompt and textArea.
    // The refused msgBox and the bare alert add none.
    EXPECT_EQ(dialogs.Queries().size(), 6u) << "alert without a message shows nothing";
}

TEST_F(GlobalObject, PrintfWritesOnce)
{
    // printf returns the text it writes. printfln writes the text with CR LF but returns it
    // without.
    EXPECT_EQ(Call("printf", {TJValue::String("%d:%s"), TJValue::Integer(1), TJValue::String("a")}).Text(), "1:a");
    // %.1f rounds 2.25 up to 2.3.
    EXPECT_EQ(Call("printfln", {TJValue::String("%.1f"), TJValue::Double(2.25)}).Text(), "2.3");
    // With no format at all, printf returns undefined and writes the text "undefined".
    EXPECT_TRUE(Call("printf").IsUndefined());
    Call("printfln");
    // Each call wrote exactly once.
    EXPECT_EQ(m_Writes, (std::vector<std::string>{"1:a", "2.3\r\n", "undefined", "undefined\r\n"}));
}

// Arguments follow the value rules: an event is the integer 0, a Boolean or null its text; a failed directive is
// an EConvertError with the formatter's text.
TEST_F(GlobalObject, FormatArgumentsAndErrors)
{
    int code = 0;
    // An event value formats as the integer 0 under %d, and false and null as their texts under
    // %s.
    EXPECT_EQ(Call("format", {TJValue::String("%d|%s|%s"), TJValue::Event(&code, nullptr), TJValue::Bool(false),
                              TJValue::Null()})
                  .Text(),
              "0|false|null");
    struct TCase {
        std::vector<TJValue> args;
        const char* message;
    };
    const TCase cases[] = {
        {{TJValue::String("%d"), TJValue::Double(1.5)}, "書式文字列 '%d' は正しくないか引数の型と一致しません"},
        {{TJValue::String("%s"), TJValue::Integer(1)}, "書式文字列 '%s' は正しくないか引数の型と一致しません"},
        {{TJValue::String("a %5.2f")}, "書式文字列 '%5.2f' の引数が見つかりません"},
    };
    // Each case calls sprintf and must throw.
    for (const TCase& c : cases) {
        TJValueList list;
        for (const TJValue& a : c.args)
            list.Add(a);
        TJValue f, result;
        m_Global->GetMember("sprintf", false, f, nullptr);
        try {
            f.Func()->InvokeNative(&list, result);
            ADD_FAILURE() << c.message << ": no error";
        } catch (const EJThrow& e) {
            // The expected message goes through Utf8ToCp932 before the comparison, the encoding
            // the formatter's text is compared in.
            EXPECT_EQ(e.ErrorType, "EConvertError");
            EXPECT_EQ(e.Message, Utf8ToCp932(c.message));
        }
    }
}

}  // namespace
