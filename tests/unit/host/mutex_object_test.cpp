// mutex_object_test.cpp - the Mutex class's own rules: existed for a second object of one name, the timeout's
// default and its refusal of negative values, tryLock and unlock counting.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "core/errors.h"
#include "fakes/test_engine.h"
#include "host/mutex_object.h"

namespace {

// Builds Mutex objects through the test engine and takes one reference on each, so every object
// made in a test lives until TearDown drops those references.
class MutexObjectTest : public ::testing::Test
{
protected:
    // Passes the name as the only constructor argument. Each call makes a new object, so calling
    // it twice with one name gives two objects that share that name.
    TJMutexObject* Make(const std::string& name)
    {
        TJValueList args;
        args.Add(TJValue::String(name));
        auto* mutex = engine.Make<TJMutexObject>(&args);
        mutex->IncRef();
        m_Made.push_back(mutex);
        return mutex;
    }
    void TearDown() override
    {
        for (TJMutexObject* mutex : m_Made)
            mutex->DecRef();
    }
    // Reads a property through GetMember and turns it into text, so booleans come back as "false"
    // or "true" and integers as decimal digits.
    static std::string Get(TJObject* object, std::string_view name)
    {
        TJValue value;
        object->GetMember(name, false, value, nullptr);
        return ValueToString(value);
    }

    TTestEngine engine{{"Mutex", ClassOf<TJMutexObject>()}};
    std::vector<TJMutexObject*> m_Made;
};

TEST_F(MutexObjectTest, SecondObjectOfANameFindsItExisting)
{
    // The process id in the name keeps it apart from mutexes made by another test process running
    // at the same time.
    std::string name = "qv-object-test-" + std::to_string(getpid());
    TJMutexObject* first = Make(name);
    TJMutexObject* second = Make(name);
    EXPECT_EQ(Get(first, "existed"), "false");
    EXPECT_EQ(Get(second, "existed"), "true");
    EXPECT_FALSE(ValueToBool(CallMethod(first, "exists")));
    EXPECT_TRUE(ValueToBool(CallMethod(second, "exists")));
    // An unnamed mutex reports existed as false even after two named mutexes were made.
    EXPECT_EQ(Get(Make(""), "existed"), "false");
}

TEST_F(MutexObjectTest, TimeoutRefusesNegativeValues)
{
    TJMutexObject* mutex = Make("");
    EXPECT_EQ(Get(mutex, "timeout"), "10000");
    mutex->SetMember("timeout", TJValue::Integer(250), nullptr, false);
    EXPECT_EQ(Get(mutex, "timeout"), "250");
    // A refused value throws ERangeError and leaves the earlier 250 in place, as the next check
    // shows.
    EXPECT_THROW(mutex->SetMember("timeout", TJValue::Integer(-1), nullptr, false), ERangeError);
    EXPECT_EQ(Get(mutex, "timeout"), "250");
}

TEST_F(MutexObjectTest, LockCountsAndMethodsReturnThis)
{
    TJMutexObject* mutex = Make("qv-object-count-" + std::to_string(getpid()));
    EXPECT_EQ(CallMethod(mutex, "lock").ObjectValue(), mutex);
    // tryLock succeeds while this object already holds the lock, so the lock count goes to two.
    // The first two unlocks release those holds, and the third finds nothing held.
    EXPECT_TRUE(ValueToBool(CallMethod(mutex, "tryLock")));
    EXPECT_EQ(CallMethod(mutex, "unlock").ObjectValue(), mutex);
    EXPECT_EQ(CallMethod(mutex, "unlock").ObjectValue(), mutex);
    EXPECT_EQ(CallMethod(mutex, "unlock").ObjectValue(), mutex); // not owned any more: nothing happens
}

} // namespace
