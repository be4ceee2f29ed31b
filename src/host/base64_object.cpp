// base64_object.cpp - the script class "Base64".
#include "host/base64_object.h"

#include <string>
#include <string_view>

#include "core/args.h"
#include "core/errors.h"
#include "text/base64.h"
#include "text/mime_header.h"

namespace {

// Error kind shared by all four methods; each one raises it with its own message from the four
// below.
constexpr const char* kBase64Error = "EBase64Error";
constexpr const char* kEncodeError = "encode error";
constexpr const char* kDecodeError = "decode error";
constexpr const char* kEncodeHeaderError = "encodeHeader error";
constexpr const char* kDecodeHeaderError = "decodeHeader error";

// Script names mapped to their handlers; MethodTable puts TJObject's table behind these entries.
constexpr TJMethodEntry<TJBase64Object> kBase64Methods[] = {
    {"decode", &TJBase64Object::M_decode},
    {"decodeHeader", &TJBase64Object::M_decodeHeader},
    {"encode", &TJBase64Object::M_encode},
    {"encodeHeader", &TJBase64Object::M_encodeHeader},
};

// The one shape of every method: the first argument's text through a conversion, or the method's error.
void Convert(TJValueList* args, TJValue& result, const char* error, std::string (*convert)(std::string_view))
{
    // Only a missing argument is an error here; any value that is present is turned into text by
    // ArgString and passed to the conversion.
    if (!HasArg(args, 0))
        RaiseScriptError(kBase64Error, error);
    // The converter gets the argument's text, and the string it returns becomes the script result
    // unchanged.
    result.SetString(convert(ArgString(args, 0)));
}

} // namespace

TJBase64Object::TJBase64Object(TJBaseEngine* engine) : TJObject(engine) { SetScriptClassName("Base64"); }

const TJMethodTable* TJBase64Object::MethodTable() const
{
    // Built once on first use and shared by every Base64 object, with TJObject's table as its
    // base.
    static const TJMethodTable table(kBase64Methods, TJObject::MethodTable());
    return &table;
}

void TJBase64Object::M_encode(TJValueList* args, TJValue& result)
{
    // The four methods differ only in the conversion passed and the message used when the argument
    // is missing.
    Convert(args, result, kEncodeError, Base64Encode);
}

void TJBase64Object::M_decode(TJValueList* args, TJValue& result)
{
    Convert(args, result, kDecodeError, Base64Decode);
}

void TJBase64Object::M_encodeHeader(TJValueList* args, TJValue& result)
{
    Convert(args, result, kEncodeHeaderError, EncodeMimeHeader);
}

void TJBase64Object::M_decodeHeader(TJValueList* args, TJValue& result)
{
    Convert(args, result, kDecodeHeaderError, DecodeMimeHeader);
}
