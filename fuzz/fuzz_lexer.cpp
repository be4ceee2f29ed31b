// fuzz_lexer.cpp - fuzz target: the token stream of TJLex over arbitrary bytes, with the lexer's invariants.
//
// The input is the source text. When its length is odd, its first bytes are spliced in again after the second
// token, as "import Name.*" does with a library's text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "front/lexer.h"
#include "front/tokens.h"
#include "fuzz_check.h"

namespace {

constexpr size_t kInsertedBytes = 32;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view source(reinterpret_cast<const char*>(data), size);
    std::string_view inserted = size % 2 ? source.substr(0, kInsertedBytes) : std::string_view();

    TJLex lex;
    size_t debug_lines = 0;
    lex.SetDebugHandler([&](const std::string& line) {
        FUZZ_CHECK(!line.empty());
        ++debug_lines;
    });
    lex.SetSource(source);

    // Every token takes at least one character, so the count of tokens is bounded by the characters.
    size_t characters = TJLex::SourceLength(source) + TJLex::SourceLength(inserted);
    size_t tokens = 0;
    size_t position = lex.Position();
    int line = lex.Line();
    while (lex.NextToken()) {
        ++tokens;
        FUZZ_CHECK(tokens <= characters);
        FUZZ_CHECK(lex.Position() > position);
        FUZZ_CHECK(lex.Line() >= line);
        FUZZ_CHECK(std::string(TokenName(lex.Token())) != "unknown token");
        FUZZ_CHECK(lex.Token() != tkNone);
        if (lex.Token() == tkInteger)
            FUZZ_CHECK(lex.FloatValue() == static_cast<double>(lex.IntValue()));
        if (lex.OperatorKind() != 0)
            FUZZ_CHECK(OperatorSpelling(lex.OperatorKind()) != nullptr);
        lex.Text();
        position = lex.Position();
        line = lex.Line();
        if (tokens == 2 && !inserted.empty())
            lex.InsertText(inserted);
    }
    FUZZ_CHECK(lex.Token() == tkNone);
    FUZZ_CHECK(lex.Text().empty());
    FUZZ_CHECK(lex.AtEnd());
    FUZZ_CHECK(!lex.NextToken());
    FUZZ_CHECK(debug_lines == tokens);
    return 0;
}
