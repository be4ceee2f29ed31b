// dialogs.cpp - the message-box rules every TDialogs shares (buttons of a style, the answer of a closed box) and
// the answers of the dialogs a layer does not offer.
#include "platform/dialogs.h"

#include <cctype>

namespace {

// The low four style bits pick the button set, so icon and default-button bits never change it:
// style 0x123 gives 0x123 & 0x0F = 3, Yes / No / Cancel.
constexpr int32_t kButtonSetMask = 0x0F;
// The default-button field is 0x300, so shifting by 8 gives 0 to 3: 0x100 makes index 1, the
// second button.
constexpr int kDefaultButtonShift = 8;

// MessageAnswerResult matches these captions in any case, and by first letter when that letter is
// unique. In Cancel / Try Again / Continue, "c" fits two buttons and matches none.
constexpr TMessageButton kOK = {"OK", mrOK};
constexpr TMessageButton kCancel = {"Cancel", mrCancel};
constexpr TMessageButton kAbort = {"Abort", mrAbort};
constexpr TMessageButton kRetry = {"Retry", mrRetry};
constexpr TMessageButton kIgnore = {"Ignore", mrIgnore};
constexpr TMessageButton kYes = {"Yes", mrYes};
constexpr TMessageButton kNo = {"No", mrNo};
constexpr TMessageButton kTryAgain = {"Try Again", mrTryAgain};
constexpr TMessageButton kContinue = {"Continue", mrContinue};

// The bytes are cast to unsigned char before isspace, because CP932 bytes above 0x7F would
// otherwise pass as negative values.
std::string Trimmed(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

// Matches only when both strings end together, so "Ye" does not match "Yes".
bool SameText(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return i == a.size() && !b[i];
}

}  // namespace

// Button sets 7 to 15 reach the default case and show OK alone.
std::vector<TMessageButton> MessageButtons(int32_t style)
{
    switch (style & kButtonSetMask) {
    case mbOKCancel:
        return {kOK, kCancel};
    case mbAbortRetryIgnore:
        return {kAbort, kRetry, kIgnore};
    case mbYesNoCancel:
        return {kYes, kNo, kCancel};
    case mbYesNo:
        return {kYes, kNo};
    case mbRetryCancel:
        return {kRetry, kCancel};
    case mbCancelTryContinue:
        return {kCancel, kTryAgain, kContinue};
    default:
        return {kOK};
    }
}

// Rebuilds the button list to bound the index: mbYesNo | 0x200 asks for index 2, but with only two
// buttons it gives 0.
size_t MessageDefaultIndex(int32_t style)
{
    size_t index = static_cast<size_t>((style & kMessageDefaultButtonMask) >> kDefaultButtonShift);
    return index < MessageButtons(style).size() ? index : 0;
}

// A Cancel button wins over the default button. mbCancelTryContinue | 0x100 defaults to Try Again,
// yet closing answers Cancel.
int32_t MessageCloseResult(int32_t style)
{
    std::vector<TMessageButton> buttons = MessageButtons(style);
    for (const TMessageButton& b : buttons) {
        if (b.result == mrCancel)
            return mrCancel;
    }
    // Every button set has at least one button, and the index is bounded, so this lookup stays
    // inside the list.
    return buttons[MessageDefaultIndex(style)].result;
}

// Every result code is nonzero, so 0 can mean "no button". A full caption or a code such as "6" is
// tried before single letters.
int32_t MessageAnswerResult(int32_t style, const std::string& answer)
{
    std::string text = Trimmed(answer);
    if (text.empty())
        return 0;
    std::vector<TMessageButton> buttons = MessageButtons(style);
    for (const TMessageButton& b : buttons) {
        if (SameText(text, b.caption) || text == std::to_string(b.result))
            return b.result;
    }
    if (text.size() != 1)
        return 0;
    int32_t found = 0;
    for (const TMessageButton& b : buttons) {
        if (std::tolower(static_cast<unsigned char>(b.caption[0])) == std::tolower(static_cast<unsigned char>(text[0]))) {
            if (found)
                return 0;  // two buttons start with that letter
            found = b.result;
        }
    }
    return found;
}

// Leaves `checked` and `index` untouched and reports a cancel.
bool TDialogs::CheckList(const std::string&, const std::string&, const std::vector<std::string>&, std::vector<bool>&,
                         int32_t&)
{
    return false;
}

bool TDialogs::FileDialog(TFileDialogKind, const std::string&, const std::string&, std::vector<std::string>& paths)
{
    // Cleared so that a cancel gives `paths` empty, as the interface requires.
    paths.clear();
    return false;
}
