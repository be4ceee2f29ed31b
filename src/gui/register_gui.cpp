// register_gui.cpp - registration of the GUI classes with an engine.
#include "gui/register_gui.h"

#include "core/base_engine.h"
#include "core/class_table.h"
#include "gui/vcl_controls.h"

void RegisterGuiClasses(TJBaseEngine& engine)
{
    // One row per class, {script name, class, binds a global instance}, in registration order. The lists, menus,
    // tabs, bars, trees and common dialogs come with their wrappers.
    static const TJClassEntry kGuiClasses[] = {
        {"VCLForm", ClassOf<TJVCLForm>(), false},
        {"VCLEdit", ClassOf<TJVCLEdit>(), false},
        {"VCLButton", ClassOf<TJVCLButton>(), false},
        {"VCLMemo", ClassOf<TJVCLMemo>(), false},
        {"VCLLabel", ClassOf<TJVCLLabel>(), false},
        {"VCLTimer", ClassOf<TJVCLTimer>(), false},
        {"VCLCheckBox", ClassOf<TJVCLCheckBox>(), false},
        {"VCLRadioButton", ClassOf<TJVCLRadioButton>(), false},
        {"VCLGroupBox", ClassOf<TJVCLGroupBox>(), false},
        {"VCLRadioGroup", ClassOf<TJVCLRadioGroup>(), false},
        {"VCLPanel", ClassOf<TJVCLPanel>(), false},
        {"VCLSplitter", ClassOf<TJVCLSplitter>(), false},
        {"VCLImage", ClassOf<TJVCLImage>(), false},
        {"VCLProgressBar", ClassOf<TJVCLProgressBar>(), false},
        {"VCLAction", ClassOf<TJVCLAction>(), false},
        {"VCLSpinEdit", ClassOf<TJVCLSpinEdit>(), false},
    };
    RegisterClassTable(engine, kGuiClasses);
}
