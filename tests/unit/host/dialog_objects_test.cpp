// dialog_objects_test.cpp - what the Dialog and CheckListBox classes ask of the host's dialogs, and the life of
// the check list's items object.
#include <gtest/gtest.h>

#include <string>

#include "core/host_services.h"
#include "fakes/dialogs_scripted.h"
#include "fakes/test_engine.h"
#include "host/check_list_box_object.h"
#include "host/dialog_object.h"
#include "host/strings_object.h"
#include "platform/codepage.h"
#include "platform/system.h"

namespace {

// Every test sends the engine's dialogs to the scripted fake, which records each request instead
// of showing a window; the tests then read Queries() in call order.
class DialogObjectsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine.Services().Dialogs = &dialogs;
    }

    TTestEngine engine{{"Strings", ClassOf<TJStringsObject>()}};
    TScriptedDialogs dialogs;
};

TEST_F(DialogObjectsTest, FileDialogsGetTheirTitlesAndPresets)
{
    // The queries stay recorded in the fake after the dialog object is released.
    auto* dialog = engine.Make<TJDialogObject>();
    dialog->IncRef();
    CallMethod(dialog, "openFile");
    CallMethod(dialog, "openFiles", {TJValue::String("Pick"), TJValue::String("a.txt")});
    CallMethod(dialog, "saveFile", {TJValue::String("Save")});
    CallMethod(dialog, "openFolder");
    CallMethod(dialog, "openFolder", {TJValue::String("Where"), TJValue::String("/etc")});
    dialog->DecRef();

    struct TExpected {
        TFileDialogKind kind;
        std::string title;
        std::string preset;
    };
    // Without a title, the program's name; the folder dialog starts in the current folder.
    const TExpected expected[] = {
        {TFileDialogKind::fdOpen, "host_tests", ""},
        {TFileDialogKind::fdOpenMany, "Pick", "a.txt"},
        {TFileDialogKind::fdSave, "Save", ""},
        {TFileDialogKind::fdFolder, "host_tests", Utf8ToCp932(CurrentFolder())},
        {TFileDialogKind::fdFolder, "Where", "/etc"},
    };
    // Five calls give five file queries; style carries the TFileDialogKind as an integer, and the
    // folder preset arrives converted to CP932.
    ASSERT_EQ(dialogs.Queries().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const TScriptedDialogs::TQuery& q = dialogs.Queries()[i];
        EXPECT_EQ(q.kind, TScriptedDialogs::qkFile);
        EXPECT_EQ(q.style, static_cast<int32_t>(expected[i].kind)) << i;
        EXPECT_EQ(q.caption, expected[i].title) << i;
        EXPECT_EQ(q.initial, expected[i].preset) << i;
    }
}

// The items object comes from the box itself, so filling its lines fills the list; setChecked(1,
// true) ticks "b".
TEST_F(DialogObjectsTest, ExecuteShowsTheItemsTicksAndSelection)
{
    auto* clb = engine.Make<TJCheckListBox>();
    clb->IncRef();
    TJValue items;
    clb->GetValue("items", items, nullptr);
    auto* lines = dynamic_cast<TJBaseStringsObject*>(items.ObjectValue());
    ASSERT_NE(lines, nullptr);
    lines->Lines().SetText("a\r\nb\r\nc\r\n");
    CallMethod(clb, "setChecked", {TJValue::Integer(1), TJValue::Bool(true)});

    const int32_t indexes[] = {2, 3, -5};  // outside the items: none selected
    for (int32_t index : indexes)
        CallMethod(clb, "execute", {TJValue::String("Cap"), TJValue::String("Text"), TJValue::Integer(index)});
    CallMethod(clb, "execute");
    ASSERT_EQ(dialogs.Queries().size(), 4u);
    const TScriptedDialogs::TQuery& first = dialogs.Queries()[0];
    EXPECT_EQ(first.kind, TScriptedDialogs::qkCheckList);
    EXPECT_EQ(first.caption, "Cap");
    EXPECT_EQ(first.prompt, "Text");
    // The items reach the dialog one per LF-ended line, each prefixed "[x] " or "[ ] ".
    EXPECT_EQ(first.initial, "[ ] a\n[x] b\n[ ] c\n");
    // style carries the index to select: 2 is within the three items and passes through, while 3
    // and -5 fall outside and become -1.
    EXPECT_EQ(first.style, 2);
    EXPECT_EQ(dialogs.Queries()[1].style, -1);
    EXPECT_EQ(dialogs.Queries()[2].style, -1);
    // Without arguments, execute sends an empty caption and prompt.
    EXPECT_EQ(dialogs.Queries()[3].caption, "");
    EXPECT_EQ(dialogs.Queries()[3].prompt, "");
    clb->DecRef();
}

// An items object still referenced after its box is destroyed survives but is detached, and its
// methods then throw; the last DecRef frees it.
TEST_F(DialogObjectsTest, ItemsKeptByTheScriptOutliveTheCheckListBoxDetached)
{
    auto* clb = engine.Make<TJCheckListBox>();
    clb->IncRef();
    TJValue items;
    clb->GetValue("items", items, nullptr);
    auto* lines = dynamic_cast<TJBaseStringsObject*>(items.ObjectValue());
    ASSERT_NE(lines, nullptr);
    lines->IncRef();  // a script variable holding the items
    lines->Lines().Add("a");
    clb->DecRef();    // the check list box goes
    EXPECT_TRUE(lines->IsDetached());
    EXPECT_THROW(CallMethod(lines, "add", {TJValue::String("b")}), EJThrow);
    lines->DecRef();
}

}  // namespace
