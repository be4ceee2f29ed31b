// dialog_object.h - TJDialogObject, the script class "Dialog": the file-open, file-save and folder dialogs.
//
// The object has no state: each method shows one modal dialog through the dialogs of the engine's host services
// (windows when the program can show them, the terminal or a test's script otherwise) and gives what the user
// chose. Paths are engine strings (CP932) like every other file name a script handles.
#pragma once

#include "core/object.h"

class TJDialogObject : public TJObject
{
public:
    explicit TJDialogObject(TJBaseEngine* engine);

    const TJMethodTable* MethodTable() const override;

    // ---- Script methods ----
    void M_openFile(TJValueList* args, TJValue& result);
    void M_openFiles(TJValueList* args, TJValue& result);
    void M_saveFile(TJValueList* args, TJValue& result);
    void M_openFolder(TJValueList* args, TJValue& result);
};
