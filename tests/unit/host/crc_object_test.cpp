// crc_object_test.cpp - the CRC class over files: blocks of every size against zlib's crc32, and the failures
// that put both sums back to their initial values.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/errors.h"
#include "fakes/test_engine.h"
#include "host/crc_object.h"
#include "text/crc.h"

namespace {

class CrcObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char name[] = "/tmp/qv_crc_XXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        m_Path = name;
        m_Crc = engine.Make<TJCRCObject>();
        m_Crc->IncRef();
    }
    void TearDown() override
    {
        m_Crc->DecRef();
        std::remove(m_Path.c_str());
    }

    void WriteFile(const std::string& bytes)
    {
        std::ofstream out(m_Path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    // The error message of a call, or "" when it succeeds.
    std::string CallError(std::string_view method, const std::vector<TJValue>& args)
    {
        try {
            TJValue f;
            m_Crc->GetMember(method, false, f, nullptr);
            TJValueList list;
            for (const TJValue& a : args)
                list.Add(a);
            TJValue result;
            f.Func()->InvokeNative(&list, result);
            return "";
        } catch (const EJThrow& e) {
            return e.ErrorType + " => " + e.Message;
        }
    }

    int32_t Sum16() const { return m_Crc->GetCRC16(); }
    int32_t Sum32() const { return m_Crc->GetCRC32(); }

    TTestEngine engine{{"CRC", ClassOf<TJCRCObject>()}};
    TJCRCObject* m_Crc = nullptr;
    std::string m_Path;
};

TEST_F(CrcObjectTest, FileSumsMatchTheTextSums)
{
    std::mt19937 random(5);
    // Empty, small, one block exactly, one byte over, several blocks.
    for (size_t length : {0u, 9u, 65535u, 65536u, 200000u}) {
        std::string bytes(length, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random() & 0xFF);
        WriteFile(bytes);
        TJValue result = CallMethod(m_Crc, "calcFile", {TJValue::String(m_Path)});
        EXPECT_EQ(result.ObjectValue(), m_Crc);
        auto zlib = static_cast<uint32_t>(
            crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
        EXPECT_EQ(static_cast<uint32_t>(Sum32()), zlib) << length;
        EXPECT_EQ(Sum16(), Crc16Of(bytes)) << length;
    }
}

TEST_F(CrcObjectTest, FailuresResetTheSums)
{
    const std::string missing = m_Path + ".missing";
    // A missing file, a folder (opens, but cannot be read), an empty name, no argument at all.
    const std::vector<std::vector<TJValue>> failing = {
        {TJValue::String(missing)}, {TJValue::String("/")}, {TJValue::String("")}, {}};
    for (const auto& args : failing) {
        CallMethod(m_Crc, "calc", {TJValue::String("123456789")});
        ASSERT_EQ(Sum16(), 0x6F91);
        std::string label = args.empty() ? "no argument" : ValueToString(args[0]);
        EXPECT_EQ(CallError("calcFile", args), "ECRCError => calcFile error") << label;
        EXPECT_EQ(Sum16(), 0xFFFF) << label;
        EXPECT_EQ(Sum32(), -1) << label;
    }
    // calc without argument fails and keeps the sums.
    EXPECT_EQ(CallError("calc", {}), "ECRCError => calc error");
    EXPECT_EQ(Sum32(), -1);
}

} // namespace
