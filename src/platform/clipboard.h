// clipboard.h - the desktop's text clipboard: the X11 CLIPBOARD selection.
//
// Texts here are UTF-8 (the script class converts from and to CP932). The display is opened on first use, never
// at start-up; without one (no DISPLAY, or the server refuses) the clipboard holds no text and cannot be written.
//
// Reading asks the selection's owner for UTF8_STRING, falling back to STRING (Latin-1), and follows the
// incremental protocol for large texts; an owner that does not answer within a few seconds gives no text.
//
// Writing hands the text to a small owner process: X keeps no copy of a selection, its owner must serve it, and
// the text must stay available after the script (and its process) end, as a clipboard's content does. The owner
// detaches from the caller (its own session, no inherited descriptors besides its X connection) and serves the
// text until another client takes the selection over. The call returns once the owner holds the selection.
#pragma once

#include <string>

// True when the clipboard offers text.
bool ClipboardHasText();

// The clipboard's text; false (text empty) when there is none, no display, or the owner does not answer.
bool ReadClipboardText(std::string& text);

// Makes text the clipboard's content; false with error set when there is no display or no owner could be set up.
bool WriteClipboardText(const std::string& text, std::string& error);
