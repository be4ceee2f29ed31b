// fuzz_parser.cpp - fuzz target: compiles arbitrary bytes with TJParser (no run), dumps the tree it makes, and
// parses the same text again as the body of an eval.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "front/parser.h"
#include "fuzz_check.h"

namespace {

// The dump of every statement of the program; its text is thrown away, the walk over the tree is the point.
void DumpProgram(const TJParser& parser)
{
    const TJStatement* program = parser.Program();
    if (!program)
        return;
    FUZZ_CHECK(!program->Dump(true).empty());
}

bool Compile(TJParser& parser, std::string_view text, int line_count)
{
    parser.SetSource(std::string(text));
    try {
        return parser.Compile();
    } catch (const EJSyntaxError& e) {
        FUZZ_CHECK(e.Line >= 1 && e.Line <= line_count + 1);
    } catch (const EJThrow&) {
    } catch (const EPlatformError&) {
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    int line_count = 1;
    for (char c : text)
        line_count += c == '\n' || c == '\r';

    TJParser parser;
    if (Compile(parser, text, line_count)) {
        FUZZ_CHECK(parser.Program() != nullptr);
        DumpProgram(parser);
        try {
            parser.ParseFunctionText(text);
        } catch (const EJSyntaxError&) {
        } catch (const EJThrow&) {
        } catch (const EPlatformError&) {
        }
    } else {
        FUZZ_CHECK(parser.Program() == nullptr);
    }
    // A second compilation with the same parser starts from nothing.
    Compile(parser, text, line_count);
    return 0;
}
