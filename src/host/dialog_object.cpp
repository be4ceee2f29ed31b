// dialog_object.cpp - the script class "Dialog".
#include "host/dialog_object.h"

#include <vector>

#include "core/args.h"
#include "core/base_engine.h"
#include "core/host_services.h"
#include "host/strings_object.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/system.h"

namespace {

// Four file forms; the kind each method passes decides which form is shown.
constexpr TJMethodEntry<TJDialogObject> kDialogMethods[] = {
    {"openFile", &TJDialogObject::M_openFile},
    {"openFiles", &TJDialogObject::M_openFiles},
    {"saveFile", &TJDialogObject::M_saveFile},
    {"openFolder", &TJDialogObject::M_openFolder},
};

// The title of a dialog called without one: the program's name.
std::string DefaultTitle()
{
    // The platform gives the name in UTF-8, and scripts work in CP932.
    return Utf8ToCp932(ExecutableTitle());
}

// Shows the dialog with the title and preset of the arguments; the one path chosen, or null.
void ChooseOne(TJBaseEngine* engine, TFileDialogKind kind, TJValueList* args, const std::string& preset,
               TJValue& result)
{
    std::vector<std::string> paths;
    // The title falls back to the program name and the preset to the caller's value; only the
    // first chosen path is returned, and a cancelled form or one with no path gives null.
    if (ServiceDialogs(engine).FileDialog(kind, ArgString(args, 0, DefaultTitle()), ArgString(args, 1, preset), paths) &&
        !paths.empty())
        result.SetString(paths.front());
    else
        result.SetNull();
}

} // namespace

TJDialogObject::TJDialogObject(TJBaseEngine* engine) : TJObject(engine) { SetScriptClassName("Dialog"); }

const TJMethodTable* TJDialogObject::MethodTable() const
{
    static const TJMethodTable table(kDialogMethods, TJObject::MethodTable());
    return &table;
}

void TJDialogObject::M_openFile(TJValueList* args, TJValue& result)
{
    // Opening and saving start with no preset.
    ChooseOne(Engine(), TFileDialogKind::fdOpen, args, std::string(), result);
}

void TJDialogObject::M_openFiles(TJValueList* args, TJValue& result)
{
    // Made registered and handed to the engine as a temporary before the form is shown.
    auto* list = NewObject<TJStringsObject>(Engine(), true);
    Engine()->KeepAsTemporary(list);
    std::vector<std::string> paths;
    // Unlike openFile, the preset has no fallback, and a cancelled form still gives the list,
    // empty, not null.
    if (ServiceDialogs(Engine()).FileDialog(TFileDialogKind::fdOpenMany, ArgString(args, 0, DefaultTitle()),
                                           ArgString(args, 1), paths)) {
        for (const std::string& path : paths)
            list->OwnLines().Add(path);
    }
    result.SetObject(list);
}

void TJDialogObject::M_saveFile(TJValueList* args, TJValue& result)
{
    ChooseOne(Engine(), TFileDialogKind::fdSave, args, std::string(), result);
}

void TJDialogObject::M_openFolder(TJValueList* args, TJValue& result)
{
    // The folder form starts at the current folder unless a second argument names another.
    ChooseOne(Engine(), TFileDialogKind::fdFolder, args, Utf8ToCp932(CurrentFolder()), result);
}
