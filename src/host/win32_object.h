// win32_object.h - TJWin32Object, the script class "Win32": sleeping, starting programs, the shell, tick counts.
//
// WinExec splits its command line as the Windows C runtime would (util/command_split.h) and starts the program
// directly, never through a shell, so nothing in the text is ever run as shell syntax. shellExecute maps the
// shell's verbs onto the desktop: "open" (and the default, empty verb) starts an executable file directly with its
// parameters and hands anything else (documents, folders, addresses) to xdg-open; "explore" and "edit" go to
// xdg-open too, "print" to lp. Another verb has no handler, which the shell reports as a failure (false), as it
// does for a file that does not exist. The program or opener is started and not waited for.
#pragma once

#include "core/object.h"

class TJWin32Object : public TJObject
{
public:
    explicit TJWin32Object(TJBaseEngine* engine);

    const TJMethodTable* MethodTable() const override;

    void M_sleep(TJValueList* args, TJValue& result);
    void M_WinExec(TJValueList* args, TJValue& result);
    void M_shellExecute(TJValueList* args, TJValue& result);
    void M_getTickCount(TJValueList* args, TJValue& result);
};
