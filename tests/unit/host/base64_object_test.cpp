// base64_object_test.cpp - the Base64 class: every method converts its argument to a string, and fails with its
// own message without one.
#include <gtest/gtest.h>

#include <string>

#include "core/errors.h"
#include "fakes/test_engine.h"
#include "host/base64_object.h"
#include "text/base64.h"
#include "text/mime_header.h"

namespace {

// Each row gives a script method, the message it throws when called without an argument, and the
// library function that produces the expected result.
struct TMethodCase {
    const char* method;
    const char* message;
    std::string (*expected)(std::string_view);
};

const TMethodCase kMethods[] = {
    {"encode", "encode error", Base64Encode},
    {"decode", "decode error", Base64Decode},
    {"encodeHeader", "encodeHeader error", EncodeMimeHeader},
    {"decodeHeader", "decodeHeader error", DecodeMimeHeader},
};

TEST(Base64Object, MethodsAndTheirErrors)
{
    TTestEngine engine{{"Base64", ClassOf<TJBase64Object>()}};
    auto* base64 = engine.Make<TJBase64Object>();
    // The reference keeps the object alive across all calls; the DecRef at the end releases it.
    base64->IncRef();
    for (const TMethodCase& c : kMethods) {
        try {
            CallMethod(base64, c.method);
            ADD_FAILURE() << c.method << " without argument succeeded";
        } catch (const EJThrow& e) {
            EXPECT_EQ(e.ErrorType, "EBase64Error") << c.method;
            EXPECT_EQ(e.Message, c.message) << c.method;
        }
        // Integer, string and boolean arguments are each compared against the function applied to
        // the argument's string form, so a non-string is converted before encoding. The string
        // mixes plain base64 text with a MIME encoded word, giving the header methods something to
        // decode as well.
        for (const TJValue& arg : {TJValue::Integer(12345), TJValue::String("YWJj =?ISO-2022-JP?B?YQ==?="),
                                   TJValue::Bool(true)}) {
            TJValue result = CallMethod(base64, c.method, {arg});
            EXPECT_EQ(ValueToString(result), c.expected(ValueToString(arg))) << c.method;
        }
    }
    base64->DecRef();
}

} // namespace
