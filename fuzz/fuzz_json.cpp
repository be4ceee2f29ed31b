// fuzz_json.cpp - fuzz target: the JSON reader and writer of the download-manager adapter, and the framing of the
// HTTP answers it reads.
//
// Input: a JSON text. A text the reader takes must write out to a text it takes again, and that one must write out
// unchanged. The same bytes, as an HTTP answer, must be framed or refused without reading past them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "automation/servers/http_post.h"
#include "text/json.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    TJson value;
    std::string error;
    if (TJson::Parse(text, value, error)) {
        FUZZ_CHECK(error.empty());
        std::string written = value.Write();
        TJson again;
        FUZZ_CHECK(TJson::Parse(written, again, error));
        FUZZ_CHECK(again.Write() == written);
    } else {
        FUZZ_CHECK(!error.empty() && value.IsNull());
    }
    for (bool closed : {false, true}) {
        THttpAnswer answer;
        bool need_more = false;
        if (ParseHttpAnswer(std::string(text), closed, answer, error, need_more))
            FUZZ_CHECK(answer.Body.size() <= size && answer.Status >= 0 && answer.Status <= 999);
        else
            FUZZ_CHECK(need_more == error.empty()); // either more is needed or it is refused, never both
    }
    return 0;
}
