// fuzz_json_value.cpp - fuzz target: the script object JSON, from text to script values and back.
//
// Input: any bytes, handed to a script as JSON.parse's text. A text it refuses must be refused with EJSONError; a
// text it reads must give values whose JSON text, read again and written again (with and without indent), is the
// same text. UTF-8 and Shift_JIS text, deep nesting and huge numbers all go the same way.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/value_list.h"
#include "component/component.h"
#include "fuzz_check.h"

namespace {

// Exit codes: 0 refused as it should be, 1 read and written back faithfully; anything else breaks an invariant.
constexpr const char* kScript =
    "var text = arguments[0];\r\n"
    "try { var v = JSON.parse(text); } catch (e) { if (e == \"EJSONError\") exit(0); exit(2); }\r\n"
    "var w = JSON.stringify(v);\r\n"
    "if (JSON.stringify(JSON.parse(w)) != w) exit(3);\r\n"
    "if (JSON.stringify(JSON.parse(JSON.stringify(v, null, 2))) != w) exit(4);\r\n"
    "exit(1);\r\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TQVS* qvs = [] {
        auto* component = new TQVS;
        FUZZ_CHECK(component->Compile(kScript));
        return component;
    }();
    TJValueList args;
    args.AddString(std::string(reinterpret_cast<const char*>(data), size));
    int result = qvs->Run(args);
    FUZZ_CHECK(result == 0 || result == 1);
    return 0;
}
