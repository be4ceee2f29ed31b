// desktop_objects.cpp - the script classes "Clipboard", "Keyboard" and "Mouse".
#include "host/desktop_objects.h"

#include "core/args.h"
#include "core/errors.h"
#include "platform/clipboard.h"
#include "platform/input_state.h"
#include "text/jconvert.h"

namespace {

// Error kind of a failed clipboard write; the message is followed by the platform's reason.
constexpr const char* kClipboardError = "EClipboardError";
constexpr const char* kClipboardWriteError = "clipboard cannot be written: ";

constexpr TJMethodEntry<TJClipboard> kClipboardMethods[] = {
    {"hasText", &TJClipboard::M_hasText},
};

constexpr TJPropertyEntry kClipboardProperties[] = {
    StringProperty<&TJClipboard::GetAsText, &TJClipboard::SetAsText>("asText"),
};

constexpr TJMethodEntry<TJKeyboard> kKeyboardMethods[] = {
    {"isDown", &TJKeyboard::M_isDown},
};

constexpr TJPropertyEntry kKeyboardProperties[] = {
    BoolProperty<&TJKeyboard::GetShift>("shift"),
    BoolProperty<&TJKeyboard::GetCtrl>("ctrl"),
    BoolProperty<&TJKeyboard::GetAlt>("alt"),
};

constexpr TJPropertyEntry kMouseProperties[] = {
    BoolProperty<&TJMouse::GetLButton>("lbutton"),
    BoolProperty<&TJMouse::GetMButton>("mbutton"),
    BoolProperty<&TJMouse::GetRButton>("rbutton"),
    IntProperty<&TJMouse::GetX>("x"),
    IntProperty<&TJMouse::GetY>("y"),
};

// LF line ends (a lone LF) become CR LF.
std::string ToCrLf(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // An LF gets a CR only when none comes right before it: "a\nb\r\nc" becomes "a\r\nb\r\nc",
        // and a lone CR is kept as it is.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

// CR LF line ends become LF.
std::string ToLf(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out += text[i];
    return out;
}

} // namespace

// ---- TJClipboard ----

TJClipboard::TJClipboard(TJBaseEngine* engine) : TJObject(engine) { SetScriptClassName("Clipboard"); }

const TJMethodTable* TJClipboard::MethodTable() const
{
    static const TJMethodTable table(kClipboardMethods, TJObject::MethodTable());
    return &table;
}

const TJPropertyTable* TJClipboard::PublishedProperties() const
{
    static const TJPropertyTable table(kClipboardProperties, TJObject::PublishedProperties());
    return &table;
}

std::string TJClipboard::GetAsText() const
{
    std::string text;
    // A failed read gives an empty text rather than an error.
    if (!ReadClipboardText(text))
        return "";
    // Line ends are converted while the text is still UTF-8; only then does the whole text go to
    // the script's encoding.
    return Utf8ToAnsi(ToCrLf(text));
}

void TJClipboard::SetAsText(const std::string& text)
{
    std::string error;
    // The reverse order: to UTF-8 first, then CR LF to LF; a failed write becomes a script error
    // carrying the platform's reason.
    if (!WriteClipboardText(ToLf(AnsiToUtf8(text)), error))
        RaiseScriptError(kClipboardError, kClipboardWriteError + error);
}

// The arguments are ignored; the answer comes from the platform each time.
void TJClipboard::M_hasText(TJValueList*, TJValue& result) { result.SetBool(ClipboardHasText()); }

// ---- TJKeyboard ----

TJKeyboard::TJKeyboard(TJBaseEngine* engine) : TJObject(engine) { SetScriptClassName("Keyboard"); }

const TJMethodTable* TJKeyboard::MethodTable() const
{
    static const TJMethodTable table(kKeyboardMethods, TJObject::MethodTable());
    return &table;
}

const TJPropertyTable* TJKeyboard::PublishedProperties() const
{
    static const TJPropertyTable table(kKeyboardProperties, TJObject::PublishedProperties());
    return &table;
}

// Each getter asks the platform on every read; nothing is cached between reads.
bool TJKeyboard::GetShift() const { return KeyIsDown(kVkShift); }
bool TJKeyboard::GetCtrl() const { return KeyIsDown(kVkControl); }
bool TJKeyboard::GetAlt() const { return KeyIsDown(kVkMenu); }

void TJKeyboard::M_isDown(TJValueList* args, TJValue& result)
{
    // The first byte of the argument's text is the key code: isDown("A") is the A key, isDown(13) the digit 1.
    std::string key = ArgString(args, 0);
    // With no usable text the method returns without setting the result.
    if (key.empty())
        return;
    // The byte is taken as unsigned, so codes above 127 do not turn negative.
    result.SetBool(KeyIsDown(static_cast<uint8_t>(key[0])));
}

// ---- TJMouse ----

TJMouse::TJMouse(TJBaseEngine* engine) : TJObject(engine) { SetScriptClassName("Mouse"); }

// Mouse has properties only; with no method table of its own it offers just TJObject's methods.
const TJPropertyTable* TJMouse::PublishedProperties() const
{
    static const TJPropertyTable table(kMouseProperties, TJObject::PublishedProperties());
    return &table;
}

// Every property calls PointerState() on its own, so reading x and then y takes two readings,
// which can differ if the pointer moves in between.
bool TJMouse::GetLButton() const { return PointerState().Left; }
bool TJMouse::GetMButton() const { return PointerState().Middle; }
bool TJMouse::GetRButton() const { return PointerState().Right; }
int32_t TJMouse::GetX() const { return PointerState().X; }
int32_t TJMouse::GetY() const { return PointerState().Y; }
