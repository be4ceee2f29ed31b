// codepage.cpp - CP932 <-> UTF-16 / UTF-8 through glibc iconv, with an ASCII fast path.
#include "platform/codepage.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace {

// One iconv descriptor per direction and thread, opened on first use; iconv_open is far too slow to call per string.
class TIconv
{
public:
    TIconv(const char* to, const char* from) : m_Handle(iconv_open(to, from)) {}
    ~TIconv()
    {
        if (m_Handle != reinterpret_cast<iconv_t>(-1))
            iconv_close(m_Handle);
    }
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;

    // Converts `in`; an input sequence that cannot be converted is replaced by `replacement` (in the target
    // encoding) and skipped by `skip_unit` bytes.
    std::string Convert(std::string_view in, std::string_view replacement, size_t skip_unit) const
    {
        std::string out;
        if (m_Handle == reinterpret_cast<iconv_t>(-1))
            return out;
        iconv(m_Handle, nullptr, nullptr, nullptr, nullptr);
        out.resize(in.size() * 4 + 16);
        char* src = const_cast<char*>(in.data());
        size_t src_left = in.size();
        size_t used = 0;
        while (src_left > 0) {
            char* dst = out.data() + used;
            size_t dst_left = out.size() - used;
            size_t rc = iconv(m_Handle, &src, &src_left, &dst, &dst_left);
            used = out.size() - dst_left;
            if (rc != static_cast<size_t>(-1))
                break;
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            // EILSEQ or EINVAL (truncated sequence at the end): replace one unit and go on.
            if (out.size() - used < replacement.size())
                out.resize(out.size() * 2 + replacement.size());
            std::memcpy(out.data() + used, replacement.data(), replacement.size());
            used += replacement.size();
            size_t skip = std::min(skip_unit, src_left);
            src += skip;
            src_left -= skip;
            iconv(m_Handle, nullptr, nullptr, nullptr, nullptr);
        }
        out.resize(used);
        return out;
    }

private:
    iconv_t m_Handle;
};

bool IsAscii(std::string_view text)
{
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

constexpr char kUtf16Replacement[] = {'\xFD', '\xFF'};  // U+FFFD, little endian

std::string Utf16ToBytes(std::u16string_view text)
{
    std::string bytes(text.size() * 2, '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    return bytes;
}

// Maps UTF-16LE bytes to CP932; a unit CP932 cannot hold becomes "?".
std::string Utf16BytesToCp932(const std::string& bytes)
{
    static thread_local TIconv conv("CP932", "UTF-16LE");
    return conv.Convert(bytes, "?", 2);
}

// Decodes the well-formed UTF-8 sequence at `pos`: its length, or 0 for a malformed, overlong, surrogate or
// truncated one.
size_t DecodeUtf8(std::string_view text, size_t pos, char32_t& cp)
{
    unsigned char c = static_cast<unsigned char>(text[pos]);
    size_t len;
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (pos + len > text.size())
        return 0;
    for (size_t k = 1; k < len; ++k) {
        unsigned char cc = static_cast<unsigned char>(text[pos + k]);
        if ((cc & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

}  // namespace

std::u16string Cp932ToUtf16(std::string_view text)
{
    std::u16string out;
    if (IsAscii(text)) {
        out.assign(text.begin(), text.end());
        return out;
    }
    static thread_local TIconv conv("UTF-16LE", "CP932");
    std::string bytes = conv.Convert(text, std::string_view(kUtf16Replacement, 2), 1);
    out.resize(bytes.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return out;
}

std::string Utf16ToCp932(std::u16string_view text)
{
    bool ascii = true;
    for (char16_t c : text)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return std::string(text.begin(), text.end());
    // A lone surrogate has no character; surrogate pairs reach iconv whole.
    std::u16string cleaned(text);
    for (size_t i = 0; i < cleaned.size(); ++i) {
        char16_t c = cleaned[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < cleaned.size() && cleaned[i + 1] >= 0xDC00 &&
            cleaned[i + 1] <= 0xDFFF) {
            cleaned[i] = u'?';  // CP932 holds nothing outside the basic plane
            cleaned.erase(i + 1, 1);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            cleaned[i] = u'?';
        }
    }
    return Utf16BytesToCp932(Utf16ToBytes(cleaned));
}

std::string Utf8ToCp932(std::string_view text)
{
    if (IsAscii(text))
        return std::string(text);
    // Decode to UTF-16 ourselves (a malformed byte becomes U+FFFD), then let iconv map to CP932.
    std::u16string wide;
    wide.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        char32_t cp = 0;
        size_t len = DecodeUtf8(text, i, cp);
        if (len == 0) {
            wide += u'\uFFFD';
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            wide += static_cast<char16_t>(0xD800 + (cp >> 10));
            wide += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            wide += static_cast<char16_t>(cp);
        }
        i += len;
    }
    return Utf16ToCp932(wide);
}

std::string Cp932ToUtf8(std::string_view text)
{
    if (IsAscii(text))
        return std::string(text);
    std::u16string wide = Cp932ToUtf16(text);
    std::string out;
    out.reserve(wide.size() * 3);
    for (char16_t c : wide) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool IsValidUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        char32_t cp = 0;
        size_t len = DecodeUtf8(text, i, cp);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}
