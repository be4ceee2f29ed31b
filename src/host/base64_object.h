// base64_object.h - TJBase64Object, the script class "Base64": Base64 and the MIME header form of Japanese text.
//
// Every method takes one argument, converted to a string, and gives a string; a call without it is an error of
// kind EBase64Error naming the method. The object has no state.
#pragma once

#include "core/object.h"

class TJBase64Object : public TJObject
{
public:
    explicit TJBase64Object(TJBaseEngine* engine);

    const TJMethodTable* MethodTable() const override;

    // ---- Script methods ----
    void M_encode(TJValueList* args, TJValue& result);
    void M_decode(TJValueList* args, TJValue& result);
    void M_encodeHeader(TJValueList* args, TJValue& result);
    void M_decodeHeader(TJValueList* args, TJValue& result);
};
