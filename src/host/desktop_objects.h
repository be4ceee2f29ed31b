// desktop_objects.h - the script classes "Clipboard", "Keyboard" and "Mouse": the desktop's text clipboard and
// the state of the keys and the pointer at the moment of reading (platform/clipboard.h, platform/input_state.h).
//
// The clipboard's texts are converted at this boundary: CP932 and CR LF line ends on the script's side, UTF-8 and
// LF on the desktop's, as the texts of the two worlds are written. Without a display the clipboard reads "" and
// writing it fails with EClipboardError; the keys and buttons are up and the pointer is at 0, 0.
#pragma once

#include <string>

#include "core/object.h"

class TJClipboard : public TJObject
{
public:
    explicit TJClipboard(TJBaseEngine* engine);

    const TJMethodTable* MethodTable() const override;
    const TJPropertyTable* PublishedProperties() const override;
    std::string ToString(const TJValue*) override { return GetAsText(); }

    std::string GetAsText() const;
    void SetAsText(const std::string& text);

    void M_hasText(TJValueList* args, TJValue& result);
};

class TJKeyboard : public TJObject
{
public:
    explicit TJKeyboard(TJBaseEngine* engine);

    const TJMethodTable* MethodTable() const override;
    const TJPropertyTable* PublishedProperties() const override;

    bool GetShift() const;
    bool GetCtrl() const;
    bool GetAlt() const;

    void M_isDown(TJValueList* args, TJValue& result);
};

class TJMouse : public TJObject
{
public:
    explicit TJMouse(TJBaseEngine* engine);

    const TJPropertyTable* PublishedProperties() const override;

    bool GetLButton() const;
    bool GetMButton() const;
    bool GetRButton() const;
    int32_t GetX() const;
    int32_t GetY() const;
};
