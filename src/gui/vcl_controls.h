// vcl_controls.h - the wrappers of the form and the basic controls, and their creatable classes.
//
// Each platform class has a base wrapper (TJVCLBaseX: its script class name, the class it accepts, its methods)
// that the caster makes for an object met otherwise, and, when scripts may create it with new, a creatable class
// (TJVCLX) that only adds making its own object. Properties need no code here: the platform class describes them.
#pragma once

#include "gui/vcl_persistent.h"

// A creatable wrapper: makes a new object of the class its base accepts (or the one given) and owns it.
template <class TBase>
class TJVCLNew : public TBase
{
public:
    using TBase::TBase;
    // CreatedClass gives TJVCLPersistent::Construct the class to create, which is the base's
    // DefaultCreatedClass. Construct creates and attaches an object only when this name is
    // non-empty.
    std::string_view CreatedClass() const override { return TBase::DefaultCreatedClass(); }
};

// Accepts any object whose platform class inherits from TForm. It adds the form methods and
// overrides Construct, AfterAttach and Relay, which the base calls while creating, right after
// binding, and for each platform event.
class TJVCLBaseForm : public TJVCLWinControl
{
public:
    explicit TJVCLBaseForm(TJBaseEngine* engine);
    // Attach compares the described class of an object with this name through InheritsFrom. It
    // rejects any object whose class does not descend from it.
    std::string_view VCLClass() const override { return "TForm"; }
    static std::string_view DefaultCreatedClass() { return "TForm"; }
    void Construct(TJValueList* args) override;
    const TJMethodTable* MethodTable() const override;
    const TJPropertyTable* PublishedProperties() const override;
    // Attach calls this after the object is bound and before stored script handlers are
    // reconnected, so it runs with m_Wrapped and m_Class already set.
    void AfterAttach() override;
    // Replaces the base Relay, which turns a platform event name such as "OnClick" into the script
    // handler "onClick" and calls it with the sender and the converted arguments.
    void Relay(TWidgetEvent& event) override;

    bool GetMain() const { return m_IsMainForm; }
    void SetMain(bool main);
    bool GetActive();

    void M_showModal(TJValueList* args, TJValue& result);
    void M_close(TJValueList* args, TJValue& result);
    void M_print(TJValueList* args, TJValue& result);
    void M_release(TJValueList* args, TJValue& result);
    void M_arrangeIcons(TJValueList* args, TJValue& result);
    void M_cascade(TJValueList* args, TJValue& result);
    void M_next(TJValueList* args, TJValue& result);
    void M_previous(TJValueList* args, TJValue& result);
    void M_tile(TJValueList* args, TJValue& result);
    void M_closeQuery(TJValueList* args, TJValue& result);
    void M_focusControl(TJValueList* args, TJValue& result);
    void M_sendCancelMode(TJValueList* args, TJValue& result);
    void M_setFocusedControl(TJValueList* args, TJValue& result);

private:
    // Starts false. GetMain reports it unchanged; only SetMain, defined elsewhere, can change it.
    bool m_IsMainForm = false;
};

class TJVCLBaseEdit : public TJVCLWinControl
{
public:
    explicit TJVCLBaseEdit(TJBaseEngine* engine);
    // The accepted class is broader than the created one. The wrapper takes any TCustomEdit
    // descendant met elsewhere, while new makes a TEdit.
    std::string_view VCLClass() const override { return "TCustomEdit"; }
    static std::string_view DefaultCreatedClass() { return "TEdit"; }
    const TJMethodTable* MethodTable() const override;

    void M_clear(TJValueList* args, TJValue& result);
    void M_clearSelection(TJValueList* args, TJValue& result);
    void M_copyToClipboard(TJValueList* args, TJValue& result);
    void M_cutToClipboard(TJValueList* args, TJValue& result);
    void M_pasteFromClipboard(TJValueList* args, TJValue& result);
    void M_undo(TJValueList* args, TJValue& result);
    void M_clearUndo(TJValueList* args, TJValue& result);
    void M_selectAll(TJValueList* args, TJValue& result);
};

// Has no MethodTable of its own, so scripts reach the edit methods such as clear and selectAll
// through TJVCLBaseEdit's table.
class TJVCLBaseMemo : public TJVCLBaseEdit
{
public:
    explicit TJVCLBaseMemo(TJBaseEngine* engine);
    std::string_view VCLClass() const override { return "TMemo"; }
    static std::string_view DefaultCreatedClass() { return "TMemo"; }
};

// Like the memo, it inherits the edit method table unchanged and only narrows the accepted and
// created class to TSpinEdit.
class TJVCLBaseSpinEdit : public TJVCLBaseEdit
{
public:
    explicit TJVCLBaseSpinEdit(TJBaseEngine* engine);
    std::string_view VCLClass() const override { return "TSpinEdit"; }
    static std::string_view DefaultCreatedClass() { return "TSpinEdit"; }
};

class TJVCLBaseButton : public TJVCLWinControl
{
public:
    explicit TJVCLBaseButton(TJBaseEngine* engine);
    std::string_view VCLClass() const override { return "TButton"; }
    static std::string_view DefaultCreatedClass() { return "TButton"; }
    const TJMethodTable* MethodTable() const override;
    // Scripts call this as "click" through the table that MethodTable returns.
    void M_click(TJValueList* args, TJValue& result);
};

// The wrappers that add nothing but their names.
#define QV_PLAIN_WRAPPER(Name, Base, ScriptName, Platform)                              \
    class Name : public Base                                                            \
    {                                                                                   \
    public:                                                                             \
        explicit Name(TJBaseEngine* engine) : Base(engine) { SetScriptClassName(ScriptName); } \
        std::string_view VCLClass() const override { return Platform; }                 \
        static std::string_view DefaultCreatedClass() { return Platform; }              \
    };

// Each generated class only renames its script class after the base constructor has set its own
// name. Because it overrides no MethodTable, it uses its base's methods, for example a label gets
// only the TJVCLControl ones.
QV_PLAIN_WRAPPER(TJVCLBaseCheckBox, TJVCLWinControl, "VCLCheckBox", "TCheckBox")
QV_PLAIN_WRAPPER(TJVCLBaseRadioButton, TJVCLWinControl, "VCLRadioButton", "TRadioButton")
QV_PLAIN_WRAPPER(TJVCLBaseLabel, TJVCLControl, "VCLLabel", "TLabel")
QV_PLAIN_WRAPPER(TJVCLBaseTimer, TJVCLComponent, "VCLTimer", "TTimer")
QV_PLAIN_WRAPPER(TJVCLBasePanel, TJVCLWinControl, "VCLPanel", "TPanel")
QV_PLAIN_WRAPPER(TJVCLBaseGroupBox, TJVCLWinControl, "VCLGroupBox", "TGroupBox")
QV_PLAIN_WRAPPER(TJVCLBaseRadioGroup, TJVCLWinControl, "VCLRadioGroup", "TRadioGroup")
QV_PLAIN_WRAPPER(TJVCLBaseSplitter, TJVCLControl, "VCLSplitter", "TSplitter")
QV_PLAIN_WRAPPER(TJVCLBaseImage, TJVCLControl, "VCLImage", "TImage")

#undef QV_PLAIN_WRAPPER

class TJVCLBaseProgressBar : public TJVCLWinControl
{
public:
    explicit TJVCLBaseProgressBar(TJBaseEngine* engine);
    std::string_view VCLClass() const override { return "TProgressBar"; }
    static std::string_view DefaultCreatedClass() { return "TProgressBar"; }
    const TJMethodTable* MethodTable() const override;
    // M_stepIt and M_stepBy are the progress bar's own methods, reached through its MethodTable
    // override.
    void M_stepIt(TJValueList* args, TJValue& result);
    void M_stepBy(TJValueList* args, TJValue& result);
};

// Accepts any action; the creatable class makes a TAction.
class TJVCLBaseAction : public TJVCLComponent
{
public:
    explicit TJVCLBaseAction(TJBaseEngine* engine);
    // Accepts any TBasicAction descendant met elsewhere, but creating one with new makes a
    // TAction, so the two class names differ on purpose.
    std::string_view VCLClass() const override { return "TBasicAction"; }
    static std::string_view DefaultCreatedClass() { return "TAction"; }
    const TJMethodTable* MethodTable() const override;
    void M_execute(TJValueList* args, TJValue& result);
    void M_update(TJValueList* args, TJValue& result);
};

using TJVCLForm = TJVCLNew<TJVCLBaseForm>;
using TJVCLEdit = TJVCLNew<TJVCLBaseEdit>;
using TJVCLMemo = TJVCLNew<TJVCLBaseMemo>;
using TJVCLSpinEdit = TJVCLNew<TJVCLBaseSpinEdit>;
using TJVCLButton = TJVCLNew<TJVCLBaseButton>;
using TJVCLCheckBox = TJVCLNew<TJVCLBaseCheckBox>;
using TJVCLRadioButton = TJVCLNew<TJVCLBaseRadioButton>;
using TJVCLLabel = TJVCLNew<TJVCLBaseLabel>;
using TJVCLTimer = TJVCLNew<TJVCLBaseTimer>;
using TJVCLPanel = TJVCLNew<TJVCLBasePanel>;
using TJVCLGroupBox = TJVCLNew<TJVCLBaseGroupBox>;
using TJVCLRadioGroup = TJVCLNew<TJVCLBaseRadioGroup>;
using TJVCLProgressBar = TJVCLNew<TJVCLBaseProgressBar>;
using TJVCLSplitter = TJVCLNew<TJVCLBaseSplitter>;
using TJVCLImage = TJVCLNew<TJVCLBaseImage>;
using TJVCLAction = TJVCLNew<TJVCLBaseAction>;
