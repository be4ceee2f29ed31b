// register_host.cpp - registration of the host library's general classes with an engine.
#include "host/register_host.h"

#include "core/base_engine.h"
#include "core/class_table.h"
#include "host/directory_object.h"
#include "host/file_object.h"
#include "host/string_buffer_object.h"
#include "host/strings_object.h"
#include "host/base64_object.h"
#include "host/crc_object.h"
#include "host/desktop_objects.h"
#include "host/ini_object.h"
#include "host/mutex_object.h"
#include "host/win32_object.h"
#include "host/check_list_box_object.h"
#include "host/dialog_object.h"

void RegisterHostClasses(TJBaseEngine& engine)
{
    // One row per class, {script name, class, binds a global instance}, in registration order.
    static const TJClassEntry kHostClasses[] = {
        {"File", ClassOf<TJFileObject>(), true},
        {"Directory", ClassOf<TJDirectoryObject>(), true},
        {"Strings", ClassOf<TJStringsObject>(), true},
        {"StringBuffer", ClassOf<TJStringBufferObject>(), true},
        {"Clipboard", ClassOf<TJClipboard>(), true},
        {"Keyboard", ClassOf<TJKeyboard>(), true},
        {"Mouse", ClassOf<TJMouse>(), true},
        {"Win32", ClassOf<TJWin32Object>(), true},
        {"Mutex", ClassOf<TJMutexObject>(), true},
        {"Ini", ClassOf<TJIniObject>(), false},
        {"RegIni", ClassOf<TJRegIniObject>(), false},
        {"CRC", ClassOf<TJCRCObject>(), true},
        {"Base64", ClassOf<TJBase64Object>(), true},
        {"Dialog", ClassOf<TJDialogObject>(), true},
    };
    // The whole array is registered in one call, in row order, so a new class goes in as a row at
    // its place in that order.
    RegisterClassTable(engine, kHostClasses);
}

// Kept apart from RegisterHostClasses so the caller can run it at its own point in the engine's
// registration sequence.
void RegisterCheckListClasses(TJBaseEngine& engine)
{
    static const TJClassEntry kCheckListClasses[] = {
        {"CheckListBox", ClassOf<TJCheckListBox>(), true},
    };
    // The single row binds a global instance, like most of the host classes.
    RegisterClassTable(engine, kCheckListClasses);
}
