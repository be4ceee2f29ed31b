// global_object_test.cpp - the Global object on its own: handlers, the arguments array, published properties.
#include "builtins/array_object.h"
#include "builtins/global_object.h"
#include "core/base_engine.h"
#include "core/errors.h"
#include "core/function.h"
#include "core/object_factory.h"
#include "core/value_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Just enough engine for a Global object: a factory that knows Array.
class TGlobalTestEngine : public TJBaseEngine
{
public:
    TGlobalTestEngine() { m_Factory.RegisterClass("Array", ClassOf<TJArrayObject>()); }
    ~TGlobalTestEngine() override { m_Factory.Clear(); }
    TJObjectFactory* Factory() override { return &m_Factory; }

private:
    TJObjectFactory m_Factory{this};
};

class GlobalObject : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Global = NewObject<TJGlobalObject>(&m_Engine, false);
        m_Global->IncRef();
        m_Global->OnWrite = [this](TJGlobalObject&, const std::string& text) { m_Writes.push_back(text); };
    }
    void TearDown() override { m_Global->Destroy(); }

    TJValue Call(const char* name, std::initializer_list<TJValue> args = {})
    {
        TJValue f;
        m_Global->GetMember(name, false, f, nullptr);
        TJValueList list;
        for (const TJValue& a : args)
            list.Add(a);
        TJValue result;
        f.Func()->InvokeNative(&list, result);
        return result;
    }

    TGlobalTestEngine m_Engine;
    TJGlobalObject* m_Global = nullptr;
    std::vector<std::string> m_Writes;
};

TEST_F(GlobalObject, EachArgumentIsOneWrite)
{
    TJValue last = Call("println", {TJValue::String("a"), TJValue::Integer(1)});
    EXPECT_EQ(m_Writes, (std::vector<std::string>{"a\r\n", "1\r\n"}));
    EXPECT_EQ(last.IntValue(), 1);
    m_Writes.clear();
    Call("println");
    Call("write", {TJValue::Bool(true)});
    EXPECT_EQ(m_Writes, (std::vector<std::string>{"true"}));
}

TEST_F(GlobalObject, ReadingWithoutInputFails)
{
    try {
        Call("readln");
        FAIL() << "no error";
    } catch (const EJThrow& e) {
        EXPECT_EQ(e.ErrorType, "EFileError");
        EXPECT_EQ(e.Message, "read error: STDIN");
    }
    int asked = 0;
    m_Global->OnRead = [&](TJGlobalObject&, std::string& text, bool whole_line, int32_t count) {
        asked = whole_line ? -100 : count;
        text = "abcdef";
        return true;
    };
    EXPECT_EQ(Call("read", {TJValue::Integer(4)}).Text(), "abcd");
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(Call("read").Text(), "abcdef");
    EXPECT_EQ(asked, -1);
    EXPECT_EQ(Call("readln").Text(), "abcdef");
    EXPECT_EQ(asked, -100);
}

TEST_F(GlobalObject, ArgumentsKeepSingleIntegersAsItems)
{
    TJValueList args;
    args.AddInteger(5);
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
    EXPECT_EQ(v.Text(), "unknown");
    m_Global->GetMember("Terminated", false, v, nullptr);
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
    EXPECT_FALSE(Call("isNull").BoolValue());
}

TEST_F(GlobalObject, ExitAndSleepFaults)
{
    try {
        Call("exit", {TJValue::Integer(3)});
        FAIL() << "no exit";
    } catch (const EJExit& e) {
        EXPECT_EQ(e.ExitCode, 3);
    }
    EXPECT_THROW(Call("sleep", {TJValue::Integer(-1)}), ERangeError);
    EXPECT_EQ(Call("sleep", {TJValue::Integer(0)}).ObjectValue(), m_Global);
}

}  // namespace
