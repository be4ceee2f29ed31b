// input_state_x11.cpp - key and pointer state from XQueryKeymap and XQueryPointer.
#include "platform/input_state.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <vector>

#include "platform/x11_display.h"

namespace {

// The keysyms of a virtual-key code (letters: both cases, since the keymap lists the lower case one first).
std::vector<KeySym> KeysymsOf(uint8_t vk)
{
    // Digits, letters and function keys have consecutive keysyms, so an offset suffices. For
    // example, 'C' (0x43) gives XK_c and XK_C, and 0x72 gives XK_F1 + 2, which is F3.
    if (vk >= '0' && vk <= '9')
        return {static_cast<KeySym>(XK_0 + (vk - '0'))};
    if (vk >= 'A' && vk <= 'Z')
        return {static_cast<KeySym>(XK_a + (vk - 'A')), static_cast<KeySym>(XK_A + (vk - 'A'))};
    if (vk >= 0x60 && vk <= 0x69)
        return {static_cast<KeySym>(XK_KP_0 + (vk - 0x60)), static_cast<KeySym>(XK_KP_Insert)};
    // 0x70 to 0x87 cover F1 to F24.
    if (vk >= 0x70 && vk <= 0x87)
        return {static_cast<KeySym>(XK_F1 + (vk - 0x70))};
    switch (vk) {
    case 0x03: return {XK_Cancel};
    case 0x08: return {XK_BackSpace};
    case 0x09: return {XK_Tab, XK_ISO_Left_Tab};
    case 0x0C: return {XK_Clear};
    case 0x0D: return {XK_Return, XK_KP_Enter};
    case 0x10: return {XK_Shift_L, XK_Shift_R};
    case 0x11: return {XK_Control_L, XK_Control_R};
    // The generic Alt code accepts Alt or Meta on either side; 0xA4 and 0xA5 below split them by
    // side.
    case 0x12: return {XK_Alt_L, XK_Alt_R, XK_Meta_L, XK_Meta_R};
    case 0x13: return {XK_Pause};
    case 0x14: return {XK_Caps_Lock};
    case 0x15: return {XK_Hiragana_Katakana};
    case 0x19: return {XK_Kanji, XK_Zenkaku_Hankaku};
    case 0x1B: return {XK_Escape};
    case 0x1C: return {XK_Henkan};
    case 0x1D: return {XK_Muhenkan};
    case 0x20: return {XK_space};
    // The navigation codes also list their keypad twins, so a keypad arrow or Page key counts as
    // the main key.
    case 0x21: return {XK_Prior, XK_KP_Prior};
    case 0x22: return {XK_Next, XK_KP_Next};
    case 0x23: return {XK_End, XK_KP_End};
    case 0x24: return {XK_Home, XK_KP_Home};
    case 0x25: return {XK_Left, XK_KP_Left};
    case 0x26: return {XK_Up, XK_KP_Up};
    case 0x27: return {XK_Right, XK_KP_Right};
    case 0x28: return {XK_Down, XK_KP_Down};
    case 0x29: return {XK_Select};
    case 0x2A: return {XK_Print};
    case 0x2B: return {XK_Execute};
    case 0x2C: return {XK_Print, XK_Sys_Req};
    case 0x2D: return {XK_Insert, XK_KP_Insert};
    case 0x2E: return {XK_Delete, XK_KP_Delete};
    case 0x2F: return {XK_Help};
    case 0x5B: return {XK_Super_L};
    case 0x5C: return {XK_Super_R};
    case 0x5D: return {XK_Menu};
    case 0x6A: return {XK_KP_Multiply};
    case 0x6B: return {XK_KP_Add};
    case 0x6C: return {XK_KP_Separator};
    case 0x6D: return {XK_KP_Subtract};
    case 0x6E: return {XK_KP_Decimal, XK_KP_Delete};
    case 0x6F: return {XK_KP_Divide};
    case 0x90: return {XK_Num_Lock};
    case 0x91: return {XK_Scroll_Lock};
    case 0xA0: return {XK_Shift_L};
    case 0xA1: return {XK_Shift_R};
    case 0xA2: return {XK_Control_L};
    case 0xA3: return {XK_Control_R};
    case 0xA4: return {XK_Alt_L, XK_Meta_L};
    case 0xA5: return {XK_Alt_R, XK_Meta_R, XK_ISO_Level3_Shift};
    case 0xBA: return {XK_semicolon, XK_colon};
    case 0xBB: return {XK_equal, XK_plus};
    case 0xBC: return {XK_comma, XK_less};
    case 0xBD: return {XK_minus, XK_underscore};
    case 0xBE: return {XK_period, XK_greater};
    case 0xBF: return {XK_slash, XK_question};
    case 0xC0: return {XK_grave, XK_asciitilde};
    case 0xDB: return {XK_bracketleft, XK_braceleft};
    case 0xDC: return {XK_backslash, XK_bar};
    case 0xDD: return {XK_bracketright, XK_braceright};
    case 0xDE: return {XK_apostrophe, XK_quotedbl};
    case 0xE2: return {XK_backslash, XK_underscore};
    default: return {};
    }
}

// The pointer buttons behind the mouse codes: 1 left, 2 right, 4 middle, 5 and 6 the side buttons.
unsigned ButtonMaskOf(uint8_t vk)
{
    switch (vk) {
    // X numbers the middle button 2 and the right button 3, so codes 2 and 4 map crosswise.
    case 0x01: return Button1Mask;
    case 0x02: return Button3Mask;
    case 0x04: return Button2Mask;
    // Every other code is treated as a key.
    default: return 0;
    }
}

bool QueryPointer(Display* d, TPointerState& state, unsigned& mask)
{
    Window root_return = None;
    Window child = None;
    int root_x = 0;
    int root_y = 0;
    int win_x = 0;
    int win_y = 0;
    mask = 0;
    // root_x and root_y are relative to the root window, so they are screen positions. On a zero
    // return, state keeps what it had.
    if (!X().XQueryPointer(d, DefaultRootWindow(d), &root_return, &child, &root_x, &root_y, &win_x, &win_y, &mask))
        return false;
    state.X = root_x;
    state.Y = root_y;
    state.Left = (mask & Button1Mask) != 0;
    state.Middle = (mask & Button2Mask) != 0;
    state.Right = (mask & Button3Mask) != 0;
    return true;
}

// True when any keycode that produces one of the keysyms is down.
bool AnyKeyDown(Display* d, const std::vector<KeySym>& wanted)
{
    char keys[32] = {};
    // The keymap is 32 bytes with one bit per keycode from 0 to 255. For example, keycode 38 is
    // bit 6 of byte 4.
    X().XQueryKeymap(d, keys);
    int min_code = 0;
    int max_code = 0;
    X().XDisplayKeycodes(d, &min_code, &max_code);
    int per_code = 0;
    // The mapping holds per_code keysyms for each keycode from min_code, one row per keycode. It
    // is fetched on every call and freed below.
    KeySym* map = X().XGetKeyboardMapping(d, static_cast<KeyCode>(min_code), max_code - min_code + 1, &per_code);
    if (!map)
        return false;
    bool down = false;
    for (int code = min_code; code <= max_code && !down; ++code) {
        if (!(keys[code / 8] & (1 << (code % 8))))
            continue;
        for (int i = 0; i < per_code && !down; ++i) {
            // This is entry i of the keycode's row. NoSymbol pads unused slots and never matches.
            KeySym sym = map[(code - min_code) * per_code + i];
            for (KeySym w : wanted)
                down = down || (sym != NoSymbol && sym == w);
        }
    }
    X().XFree(map);
    return down;
}

} // namespace

bool KeyIsDown(uint8_t virtual_key)
{
    // Mouse codes are answered from the pointer's button mask, without reading the keymap.
    if (unsigned button = ButtonMaskOf(virtual_key)) {
        return WithSharedDisplay(
            [&](Display* d) {
                TPointerState state;
                unsigned mask = 0;
                return QueryPointer(d, state, mask) && (mask & button) != 0;
            },
            false);
    }
    std::vector<KeySym> wanted = KeysymsOf(virtual_key);
    // A code with no keysyms is never down, and no display is touched.
    if (wanted.empty())
        return false;
    // false is the fallback passed for when no display can be used.
    return WithSharedDisplay([&](Display* d) { return AnyKeyDown(d, wanted); }, false);
}

TPointerState PointerState()
{
    return WithSharedDisplay(
        [](Display* d) {
            TPointerState state;
            unsigned mask = 0;
            // A failed query answers a default state, so the pointer reads as at 0, 0 with no
            // button down.
            return QueryPointer(d, state, mask) ? state : TPointerState();
        },
        TPointerState());
}
