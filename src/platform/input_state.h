// input_state.h - the keyboard's and the pointer's state at this moment, read from the X server.
//
// Keys are named by the virtual-key codes scripts use (0x41 "A", 0x10 shift, 0x25 left arrow, ...); each code maps
// to the X keysyms of that key, and a key counts as down when any keycode that produces one of those keysyms is
// down in the server's keymap. The display is opened on first use; without one nothing is down and the pointer is
// at 0, 0.
#pragma once

#include <cstdint>

// Virtual-key codes the classes name themselves.
inline constexpr uint8_t kVkShift = 0x10;
inline constexpr uint8_t kVkControl = 0x11;
inline constexpr uint8_t kVkMenu = 0x12; // Alt

// True while the key (or, for codes 1, 2 and 4, the mouse button) is down.
bool KeyIsDown(uint8_t virtual_key);

struct TPointerState {
    int32_t X = 0;
    int32_t Y = 0;
    bool Left = false;
    bool Middle = false;
    bool Right = false;
};

// The pointer's position on the screen and its buttons.
TPointerState PointerState();
