// fuzz_codecs.cpp - fuzz target: the checksums, Base64 and the password hash on arbitrary bytes.
//
// Input: the first byte chooses how the rest is split; then the key and salt of the hash and the text to decode
// are cut from the rest. Checked: decoding is bounded by its input and re-encoding what it gives decodes to the
// same bytes; encoding any bytes decodes back exactly; the sums over the whole equal the sums fed in two pieces;
// the hash of a non-empty salt is thirteen bytes led by the salt (its first byte twice for a one-byte salt),
// its hash characters from "./0-9A-Za-z", and the empty salt gives "". The header form's decoder runs on the
// same text and never gives more bytes than it read.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "text/base64.h"
#include "text/crc.h"
#include "text/crypt3.h"
#include "text/mime_header.h"

namespace {

constexpr std::string_view kCryptAlphabet = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

void CheckBase64(std::string_view text)
{
    std::string bytes = Base64Decode(text);
    FUZZ_CHECK(bytes.size() <= text.size() / 4 * 3 + 2);
    std::string again = Base64Encode(bytes);
    FUZZ_CHECK(again.size() == Base64EncodedLength(bytes.size()));
    FUZZ_CHECK(Base64Decode(again) == bytes);
    // Encoding arbitrary bytes: the text uses only the alphabet and padding, and decodes back exactly.
    std::string encoded = Base64Encode(text);
    FUZZ_CHECK(encoded.size() == Base64EncodedLength(text.size()));
    FUZZ_CHECK(Base64Decode(encoded) == text);
}

void CheckCrc(std::string_view bytes, size_t cut)
{
    TCrcPair whole;
    whole.Update(bytes);
    TCrcPair pieces;
    pieces.Update(bytes.substr(0, cut));
    pieces.Update(bytes.substr(cut));
    FUZZ_CHECK(whole.Crc16() == pieces.Crc16() && whole.Crc32() == pieces.Crc32());
    FUZZ_CHECK(whole.Crc16() == Crc16Of(bytes) && whole.Crc32() == Crc32Of(bytes));
}

void CheckCrypt(std::string_view key, std::string_view salt)
{
    std::string hash = UnixCrypt(key, salt);
    if (salt.empty()) {
        FUZZ_CHECK(hash.empty());
        return;
    }
    FUZZ_CHECK(hash.size() == 13);
    FUZZ_CHECK(hash[0] == salt[0]);
    FUZZ_CHECK(hash[1] == (salt.size() > 1 ? salt[1] : salt[0]));
    for (size_t i = 2; i < hash.size(); ++i)
        FUZZ_CHECK(kCryptAlphabet.find(hash[i]) != std::string_view::npos);
}

void CheckHeader(std::string_view text)
{
    std::string jis = DecodeMimeHeaderWords(text);
    // A word of 18 + n bytes gives at most 3n/4 + 2 bytes and a three-byte escape: never more than it took.
    FUZZ_CHECK(jis.size() <= text.size());
    EncodeMimeHeader(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    uint8_t shape = data[0];
    size_t key_length = std::min<size_t>(shape & 0x0F, rest.size());
    size_t salt_length = std::min<size_t>(shape >> 6, rest.size() - key_length);
    CheckCrypt(rest.substr(0, key_length), rest.substr(key_length, salt_length));
    CheckBase64(rest);
    CheckCrc(rest, rest.empty() ? 0 : shape % rest.size());
    CheckHeader(rest);
    return 0;
}
