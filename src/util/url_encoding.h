// url_encoding.h - percent-encoding and percent-decoding of byte strings for addresses and form data.
//
// These are the only percent-encoding routines in the system: the Global functions escape, unescape, encodeURI,
// encodeURIComponent, decodeURI and decodeURIComponent are thin wrappers of the named variants below, and the
// internet clients encode request paths with UrlEncode and kAddressKeep.
//
// Everything works on bytes. A CP932 double-byte character is encoded as two escapes, one per byte, and a decoded
// escape yields exactly one byte. Embedded NUL bytes are ordinary bytes here: they are encoded as "%00" and survive
// decoding, so no text is ever cut short. Decoding never fails and never reads past the end of its input: a "%" that
// is not followed by two hexadecimal digits stays a literal "%".
#pragma once

#include <string>
#include <string_view>

// The bytes that address encoding leaves alone besides letters, digits and the unreserved marks.
inline constexpr std::string_view kAddressKeep = ";/?:@&=+,#";

// Keeps "A".."Z", "a".."z", "0".."9", the marks ! ' ( ) * - . _ and every byte of keep; writes every other byte as
// "%" and two upper-case hexadecimal digits, except that a blank becomes "+" when plus_for_space is set.
std::string UrlEncode(std::string_view text, std::string_view keep, bool plus_for_space);

// True when text holds "%" followed by two hexadecimal digits (either case) anywhere.
bool HasPercentEscape(std::string_view text);

// When text holds no percent escape it comes back unchanged, "+" included. Otherwise "%%" gives "%", "%" and two
// hexadecimal digits give that byte, "+" gives a blank when plus_to_space is set, and every other byte is copied;
// a "%" without two hexadecimal digits after it is copied as it stands.
std::string UrlDecode(std::string_view text, bool plus_to_space);

// The named variants.
std::string FormEncode(std::string_view text);       // escape: blank as "+", "/" encoded
std::string AddressEncode(std::string_view text);    // encodeURI: kAddressKeep kept, blank as "%20"
std::string ComponentEncode(std::string_view text);  // encodeURIComponent: blank as "%20", "/" encoded
std::string FormDecode(std::string_view text);       // unescape: "+" becomes a blank when the text holds an escape
std::string PlainDecode(std::string_view text);      // decodeURI and decodeURIComponent: "+" stays
