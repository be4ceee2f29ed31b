// vcl_controls.cpp - the form and the basic controls: their names, methods and the form's closing.
#include "gui/vcl_controls.h"

#include "builtins/global_object.h"
#include "core/args.h"
#include "core/value_list.h"
#include "engine/engine.h"
#include "gui/vcl_bridge.h"

namespace {

// Each row pairs a script name with its member. The table built from these rows is chained to
// TJVCLWinControl's table.
constexpr TJMethodEntry<TJVCLBaseForm> kFormMethods[] = {
    {"showModal", &TJVCLBaseForm::M_showModal},
    {"close", &TJVCLBaseForm::M_close},
    {"print", &TJVCLBaseForm::M_print},
    {"release", &TJVCLBaseForm::M_release},
    {"arrangeIcons", &TJVCLBaseForm::M_arrangeIcons},
    {"cascade", &TJVCLBaseForm::M_cascade},
    {"next", &TJVCLBaseForm::M_next},
    {"previous", &TJVCLBaseForm::M_previous},
    {"tile", &TJVCLBaseForm::M_tile},
    {"closeQuery", &TJVCLBaseForm::M_closeQuery},
    {"focusControl", &TJVCLBaseForm::M_focusControl},
    {"sendCancelMode", &TJVCLBaseForm::M_sendCancelMode},
    {"setFocusedControl", &TJVCLBaseForm::M_setFocusedControl},
};

// "main" can be read and written, while "Active" has only a getter.
constexpr TJPropertyEntry kFormProperties[] = {
    BoolProperty<&TJVCLBaseForm::GetMain, &TJVCLBaseForm::SetMain>("main"),
    BoolProperty<&TJVCLBaseForm::GetActive>("Active"),
};

constexpr TJMethodEntry<TJVCLBaseEdit> kEditMethods[] = {
    {"clear", &TJVCLBaseEdit::M_clear},
    {"clearSelection", &TJVCLBaseEdit::M_clearSelection},
    {"copyToClipboard", &TJVCLBaseEdit::M_copyToClipboard},
    {"cutToClipboard", &TJVCLBaseEdit::M_cutToClipboard},
    {"pasteFromClipboard", &TJVCLBaseEdit::M_pasteFromClipboard},
    {"undo", &TJVCLBaseEdit::M_undo},
    {"clearUndo", &TJVCLBaseEdit::M_clearUndo},
    {"selectAll", &TJVCLBaseEdit::M_selectAll},
};

constexpr TJMethodEntry<TJVCLBaseButton> kButtonMethods[] = {
    {"click", &TJVCLBaseButton::M_click},
};

constexpr TJMethodEntry<TJVCLBaseProgressBar> kProgressBarMethods[] = {
    {"stepIt", &TJVCLBaseProgressBar::M_stepIt},
    {"stepBy", &TJVCLBaseProgressBar::M_stepBy},
};

constexpr TJMethodEntry<TJVCLBaseAction> kActionMethods[] = {
    {"execute", &TJVCLBaseAction::M_execute},
    {"update", &TJVCLBaseAction::M_update},
};

} // namespace

// ---- Form ----

TJVCLBaseForm::TJVCLBaseForm(TJBaseEngine* engine) : TJVCLWinControl(engine) { SetScriptClassName("VCLForm"); }

const TJMethodTable* TJVCLBaseForm::MethodTable() const
{
    // The table is a function-local static, built once on first call and then shared by every
    // form.
    static const TJMethodTable table(kFormMethods, TJVCLWinControl::MethodTable());
    return &table;
}

const TJPropertyTable* TJVCLBaseForm::PublishedProperties() const
{
    static const TJPropertyTable table(kFormProperties, TJVCLWinControl::PublishedProperties());
    return &table;
}

// The base constructs first. An optional first argument sets the main flag only when it is a
// boolean, and other types are ignored.
void TJVCLBaseForm::Construct(TJValueList* args)
{
    TJVCLWinControl::Construct(args);
    if (HasArg(args, 0) && (*args)[0].IsBool())
        SetMain((*args)[0].BoolValue());
}

void TJVCLBaseForm::SetMain(bool main)
{
    // The flag is always stored. The backend hears of it only when the form is already wrapped and
    // main is true, so passing false does not tell the backend anything.
    m_IsMainForm = main;
    if (main && m_Wrapped != 0)
        m_Bridge->Backend()->SetMainForm(m_Wrapped);
}

bool TJVCLBaseForm::GetActive()
{
    // A detached form reports false without asking the backend.
    if (m_Wrapped == 0)
        return false;
    TWidgetValue active = GetPlatform("Active");
    // An answer that is not a boolean also counts as not active.
    return std::get_if<bool>(&active) && std::get<bool>(active);
}

void TJVCLBaseForm::AfterAttach()
{
    TJVCLWinControl::AfterAttach();
    // Closing the main form ends the event loop, whether or not the script handles the close.
    m_Bridge->Backend()->Connect(m_Wrapped, "OnClose", true);
}

void TJVCLBaseForm::Relay(TWidgetEvent& event)
{
    // Terminated is set before the ordinary relay, so the script ends even when its own OnClose
    // handler throws. This happens only for a main form whose engine is a TJEngine with a global
    // object.
    if (event.Name == "OnClose" && m_IsMainForm)
        if (auto* engine = dynamic_cast<TJEngine*>(Engine()); engine && engine->GlobalObject())
            engine->GlobalObject()->SetTerminated(true);
    TJVCLWinControl::Relay(event);
}

// Each of these hands the script call to the platform method named in the string, with 0 as
// Forward's second argument.
void TJVCLBaseForm::M_showModal(TJValueList* args, TJValue& result) { Forward("ShowModal", 0, args, result); }
void TJVCLBaseForm::M_close(TJValueList* args, TJValue& result) { Forward("Close", 0, args, result); }
void TJVCLBaseForm::M_print(TJValueList* args, TJValue& result) { Forward("Print", 0, args, result); }
void TJVCLBaseForm::M_release(TJValueList* args, TJValue& result) { Forward("Release", 0, args, result); }
void TJVCLBaseForm::M_arrangeIcons(TJValueList* args, TJValue& result) { Forward("ArrangeIcons", 0, args, result); }
void TJVCLBaseForm::M_cascade(TJValueList* args, TJValue& result) { Forward("Cascade", 0, args, result); }
void TJVCLBaseForm::M_next(TJValueList* args, TJValue& result) { Forward("Next", 0, args, result); }
void TJVCLBaseForm::M_previous(TJValueList* args, TJValue& result) { Forward("Previous", 0, args, result); }
void TJVCLBaseForm::M_tile(TJValueList* args, TJValue& result) { Forward("Tile", 0, args, result); }
void TJVCLBaseForm::M_closeQuery(TJValueList* args, TJValue& result) { Forward("CloseQuery", 0, args, result); }

void TJVCLBaseForm::M_focusControl(TJValueList* args, TJValue& result)
{
    // CheckArgs runs before the first argument is read, so index 0 is read only after the count
    // check. An argument that is not a windowed-control wrapper raises an arguments error before
    // anything reaches the backend.
    CheckArgs(args, 1);
    if (!dynamic_cast<TJVCLWinControl*>((*args)[0].ObjectValue()))
        RaiseArgumentsError();
    Forward("FocusControl", 1, args, result);
}

void TJVCLBaseForm::M_sendCancelMode(TJValueList* args, TJValue& result)
{
    CheckArgs(args, 1);
    // Unlike focusControl, this accepts any control wrapper, windowed or not.
    if (!dynamic_cast<TJVCLControl*>((*args)[0].ObjectValue()))
        RaiseArgumentsError();
    Forward("SendCancelMode", 1, args, result);
}

void TJVCLBaseForm::M_setFocusedControl(TJValueList* args, TJValue& result)
{
    CheckArgs(args, 1);
    // The same check as focusControl applies: only a windowed-control wrapper is accepted.
    if (!dynamic_cast<TJVCLWinControl*>((*args)[0].ObjectValue()))
        RaiseArgumentsError();
    Forward("SetFocusedControl", 1, args, result);
}

// ---- Edits ----

TJVCLBaseEdit::TJVCLBaseEdit(TJBaseEngine* engine) : TJVCLWinControl(engine) { SetScriptClassName("VCLEdit"); }

const TJMethodTable* TJVCLBaseEdit::MethodTable() const
{
    // This is built once, on first call, and chained to TJVCLWinControl's table.
    static const TJMethodTable table(kEditMethods, TJVCLWinControl::MethodTable());
    return &table;
}

void TJVCLBaseEdit::M_clear(TJValueList* args, TJValue& result) { Forward("Clear", 0, args, result); }
void TJVCLBaseEdit::M_clearSelection(TJValueList* args, TJValue& result) { Forward("ClearSelection", 0, args, result); }
void TJVCLBaseEdit::M_copyToClipboard(TJValueList* args, TJValue& result) { Forward("CopyToClipboard", 0, args, result); }
void TJVCLBaseEdit::M_cutToClipboard(TJValueList* args, TJValue& result) { Forward("CutToClipboard", 0, args, result); }
void TJVCLBaseEdit::M_pasteFromClipboard(TJValueList* args, TJValue& result)
{
    Forward("PasteFromClipboard", 0, args, result);
}
void TJVCLBaseEdit::M_undo(TJValueList* args, TJValue& result) { Forward("Undo", 0, args, result); }
void TJVCLBaseEdit::M_clearUndo(TJValueList* args, TJValue& result) { Forward("ClearUndo", 0, args, result); }
void TJVCLBaseEdit::M_selectAll(TJValueList* args, TJValue& result) { Forward("SelectAll", 0, args, result); }

// The memo and spin-edit constructors only set their script names and define no method tables in
// this file.
TJVCLBaseMemo::TJVCLBaseMemo(TJBaseEngine* engine) : TJVCLBaseEdit(engine) { SetScriptClassName("VCLMemo"); }

TJVCLBaseSpinEdit::TJVCLBaseSpinEdit(TJBaseEngine* engine) : TJVCLBaseEdit(engine)
{
    SetScriptClassName("VCLSpinEdit");
}

// ---- Buttons, progress bars, actions ----

TJVCLBaseButton::TJVCLBaseButton(TJBaseEngine* engine) : TJVCLWinControl(engine) { SetScriptClassName("VCLButton"); }

const TJMethodTable* TJVCLBaseButton::MethodTable() const
{
    static const TJMethodTable table(kButtonMethods, TJVCLWinControl::MethodTable());
    return &table;
}

void TJVCLBaseButton::M_click(TJValueList* args, TJValue& result) { Forward("Click", 0, args, result); }

TJVCLBaseProgressBar::TJVCLBaseProgressBar(TJBaseEngine* engine) : TJVCLWinControl(engine)
{
    SetScriptClassName("VCLProgressBar");
}

const TJMethodTable* TJVCLBaseProgressBar::MethodTable() const
{
    static const TJMethodTable table(kProgressBarMethods, TJVCLWinControl::MethodTable());
    return &table;
}

void TJVCLBaseProgressBar::M_stepIt(TJValueList* args, TJValue& result) { Forward("StepIt", 0, args, result); }
// stepBy is the only method here that passes 1 to Forward, while stepIt passes 0.
void TJVCLBaseProgressBar::M_stepBy(TJValueList* args, TJValue& result) { Forward("StepBy", 1, args, result); }

// An action derives from TJVCLComponent rather than a control, so its method table chains to the
// component table.
TJVCLBaseAction::TJVCLBaseAction(TJBaseEngine* engine) : TJVCLComponent(engine) { SetScriptClassName("VCLAction"); }

const TJMethodTable* TJVCLBaseAction::MethodTable() const
{
    static const TJMethodTable table(kActionMethods, TJVCLComponent::MethodTable());
    return &table;
}

void TJVCLBaseAction::M_execute(TJValueList* args, TJValue& result) { Forward("Execute", 0, args, result); }
void TJVCLBaseAction::M_update(TJValueList* args, TJValue& result) { Forward("Update", 0, args, result); }
