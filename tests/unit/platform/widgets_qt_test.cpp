// widgets_qt_test.cpp - the window backend as real Qt windows, driven like a user would: its dialogs, and the
// platform objects of its catalogue through the object protocol.
//
// The backend is loaded the way programs load it (TWidgetLoader, dlopen) on Qt's offscreen platform. Each test
// arranges what to do with the dialog once it shows (a timer finds the active modal window, types and clicks
// with Qt Test), then opens the dialog through the backend or through TWindowedDialogs and checks the answer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

#include "fakes/dialogs_scripted.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/widgets.h"

// Fontconfig keeps its caches until the process ends.
extern "C" const char* __lsan_default_suppressions()
{
    // Each "leak:" line tells LeakSanitizer to ignore leaks whose stack passes through a matching
    // library.
    return "leak:libfontconfig.so\n";
}

namespace {

// The backend of the whole test program: Qt allows one application per process.
TWidgetLoader& Loader()
{
    // This function-local static is constructed on the first call and lives until the process
    // ends, so the backend library is loaded at most once per test program.
    static TWidgetLoader loader(QV_WIDGETS_LIBRARY_PATH);
    return loader;
}

TWidgetBackend& Backend()
{
    TWidgetBackend* backend = Loader().Backend();
    // Without a backend no test in this program can run, so the process is aborted instead of
    // failing one assertion.
    if (!backend)
        std::abort();
    return *backend;
}

// Runs `step` on the modal window once one is showing (checked every few milliseconds).
void WhenShown(std::function<void(QWidget* dialog)> step)
{
    // The dialog opens inside a blocking call that begins after WhenShown returns, so a heap timer
    // polls every 5 ms from within that dialog's event loop. `step` is captured by value so it
    // outlives the caller's frame.
    auto* timer = new QTimer();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        QWidget* dialog = QApplication::activeModalWidget();
        // Ticks that come before the modal window exists or is visible do nothing, and the timer
        // keeps running.
        if (!dialog || !dialog->isVisible())
            return;
        // Stopping the timer and scheduling its deletion before the step runs means the step runs
        // once, even if it spins the event loop itself.
        timer->stop();
        timer->deleteLater();
        step(dialog);
    });
    timer->start();
}

template <class T>
T* Child(QWidget* dialog, const char* name)
{
    // A missing child is reported as a non-fatal failure and null is still returned, so the test
    // goes on.
    T* child = dialog->findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// A key pressed where the keyboard focus is, as the user's key would be.
void Press(QWidget* dialog, Qt::Key key)
{
    // The dialog itself receives the key when no child has focus.
    QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
    QTest::keyClick(target, key);
}

QPushButton* ButtonCaptioned(QWidget* dialog, const QString& caption)
{
    // Only an exact caption match counts; if none matches, a non-fatal failure is added and null
    // is returned.
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == caption)
            return button;
    }
    ADD_FAILURE() << "no button " << caption.toStdString();
    return nullptr;
}

void ExpectGeometry(QWidget* widget, int left, int top, int width, int height)
{
    // In a void helper, a failed ASSERT only returns from the helper, so geometry is never
    // compared for a null widget.
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry(), QRect(left, top, width, height)) << widget->objectName().toStdString();
}

class QtWidgetsTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The offscreen platform is set before the first Backend() call, so the loader sees a
        // window system without a display. Because the loader is static, later suites,
        // QtFileDialogTest included, reuse the same backend.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        Backend();
    }
};

// ---- Message boxes ----

TEST_F(QtWidgetsTest, MessageBoxAnswersTheButtonChosen)
{
    struct TCase {
        int32_t style;
        std::function<void(QWidget*)> act;
        int32_t expected;
    };
    // The 0x100 and 0x200 flags are the default-button bits. Read from the expected answers, 0x100
    // makes Enter answer No, the second button, and 0x200 makes it answer Ignore, the third.
    const TCase cases[] = {
        // Esc answers Cancel where there is one, the only button otherwise.
        {mbOKCancel | kMessageIconQuestion, [](QWidget* d) { Press(d, Qt::Key_Escape); }, mrCancel},
        {mbOK | kMessageIconExclamation, [](QWidget* d) { Press(d, Qt::Key_Escape); }, mrOK},
        {mbYesNo | 0x100, [](QWidget* d) { Press(d, Qt::Key_Escape); }, mrNo},  // no Cancel: the default button
        // Enter chooses the default button: the first, or the one the default-button bits name.
        {mbOKCancel, [](QWidget* d) { Press(d, Qt::Key_Return); }, mrOK},
        {mbYesNoCancel | 0x100, [](QWidget* d) { Press(d, Qt::Key_Return); }, mrNo},
        {mbAbortRetryIgnore | 0x200, [](QWidget* d) { Press(d, Qt::Key_Return); }, mrIgnore},
        // A click answers its button.
        {mbYesNoCancel, [](QWidget* d) { QTest::mouseClick(ButtonCaptioned(d, "Yes"), Qt::LeftButton); }, mrYes},
        {mbRetryCancel, [](QWidget* d) { QTest::mouseClick(ButtonCaptioned(d, "Retry"), Qt::LeftButton); },
         mrRetry},
        // Closed by the window manager: as Esc.
        {mbYesNoCancel, [](QWidget* d) { d->close(); }, mrCancel},
    };
    // Each case schedules its action first, then builds the request from the style: the button
    // list, the default index and the answer given when the window is closed. MessageBox blocks
    // until the action answers.
    for (const TCase& c : cases) {
        WhenShown(c.act);
        TMessageBoxRequest request;
        request.Caption = "Title";
        request.Text = "Go?";
        for (const TMessageButton& b : MessageButtons(c.style))
            request.Buttons.push_back({b.caption, b.result});
        request.DefaultIndex = MessageDefaultIndex(c.style);
        request.CloseResult = MessageCloseResult(c.style);
        EXPECT_EQ(Backend().MessageBox(request), c.expected) << "style " << c.style;
    }
}

TEST_F(QtWidgetsTest, MessageBoxShowsCaptionPlainTextIconAndButtonsInOrder)
{
    // `unused` is the scripted fallback. Checking at the end that it received no queries shows
    // that the windowed path answered.
    TScriptedDialogs unused;
    TWindowedDialogs dialogs(Loader(), unused);
    QString title, text;
    QStringList captions;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    WhenShown([&](QWidget* d) {
        auto* box = qobject_cast<QMessageBox*>(d);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        for (QAbstractButton* b : box->buttons())
            captions << b->text();
        // The style has no default-button bits, so the first button, Yes, is the default.
        EXPECT_EQ(box->defaultButton()->text(), "Yes");
        Press(d, Qt::Key_Escape);
    });
    // A script's text is shown as it is, markup included; CP932 arrives as Unicode.
    EXPECT_EQ(dialogs.MessageBox(Utf8ToCp932("確認"), "<b>x</b>", mbYesNoCancel | kMessageIconQuestion), mrCancel);
    // The caption was passed as CP932 and reaches the window as the same characters in Unicode.
    EXPECT_EQ(title, QString::fromUtf8("確認"));
    EXPECT_EQ(text, "<b>x</b>");
    EXPECT_EQ(icon, QMessageBox::Question);
    EXPECT_EQ(captions, QStringList({"Yes", "No", "Cancel"}));
    EXPECT_TRUE(unused.Queries().empty());
}

// ---- The prompt ----

TEST_F(QtWidgetsTest, PromptFormHasItsDesignedLayout)
{
    WhenShown([](QWidget* d) {
        EXPECT_EQ(d->objectName(), "TfrmPrompt");
        EXPECT_EQ(d->windowTitle(), "App");
        // The form size, pixel font size and each child's geometry are fixed values; a change in
        // the form's design breaks these expectations.
        EXPECT_EQ(d->size(), QSize(492, 73));
        EXPECT_EQ(d->font().pixelSize(), 12);
        auto* label = Child<QLabel>(d, "lblText");
        ExpectGeometry(label, 12, 8, 381, 29);
        EXPECT_TRUE(label->wordWrap());
        EXPECT_EQ(label->text(), "Name?");
        ExpectGeometry(Child<QLineEdit>(d, "edtPrompt"), 10, 41, 385, 20);
        // The edit field has keyboard focus when the form opens, so typed text lands there and
        // Enter reaches the default OK button.
        EXPECT_EQ(d->focusWidget(), Child<QLineEdit>(d, "edtPrompt"));
        auto* ok = Child<QPushButton>(d, "btnOK");
        ExpectGeometry(ok, 408, 8, 75, 25);
        EXPECT_TRUE(ok->isDefault());
        ExpectGeometry(Child<QPushButton>(d, "btnCancel"), 408, 40, 75, 25);
        Press(d, Qt::Key_Escape);
    });
    std::string value;
    EXPECT_FALSE(Backend().Prompt("App", "Name?", value));
}

TEST_F(QtWidgetsTest, PromptAnswers)
{
    struct TCase {
        const char* preset;
        std::function<void(QWidget*)> act;
        bool confirmed;
        const char* value;
    };
    // `value` is passed by reference. The cancel cases expect it unchanged even after something
    // was typed, so it is written only on OK.
    const TCase cases[] = {
        // OK with the field emptied answers an empty text, not a cancel.
        {"abc", [](QWidget* d) { Child<QLineEdit>(d, "edtPrompt")->clear(); Press(d, Qt::Key_Return); }, true, ""},
        {"", [](QWidget* d) { QTest::keyClicks(d->focusWidget(), "Bob"); Press(d, Qt::Key_Enter); }, true, "Bob"},
        // Typing replaces the preset, which starts selected.
        {"old", [](QWidget* d) { QTest::keyClicks(d->focusWidget(), "new");
             // The preset "old" starts selected, so typing "new" replaces it instead of being
             // appended.
             QTest::mouseClick(Child<QPushButton>(d, "btnOK"), Qt::LeftButton); }, true, "new"},
        {"keep", [](QWidget* d) { QTest::mouseClick(Child<QPushButton>(d, "btnOK"), Qt::LeftButton); }, true, "keep"},
        // Esc, Cancel and the close box cancel and leave the value alone.
        {"x", [](QWidget* d) { QTest::keyClicks(d->focusWidget(), "y"); Press(d, Qt::Key_Escape); }, false, "x"},
        {"x", [](QWidget* d) { QTest::mouseClick(Child<QPushButton>(d, "btnCancel"), Qt::LeftButton); }, false, "x"},
        {"x", [](QWidget* d) { d->close(); }, false, "x"},
    };
    // Each case gets its own copy of the preset, because Prompt writes the answer into the string
    // it is given.
    for (const TCase& c : cases) {
        WhenShown(c.act);
        std::string value = c.preset;
        EXPECT_EQ(Backend().Prompt("App", "Name?", value), c.confirmed) << c.preset;
        EXPECT_EQ(value, c.value);
    }
}

// InputQuery converts the CP932 label and preset to Unicode for the window and the answer back to
// CP932; the answer includes half-width katakana.
TEST_F(QtWidgetsTest, PromptConvertsBetweenEngineTextAndTheWindow)
{
    TScriptedDialogs unused;
    TWindowedDialogs dialogs(Loader(), unused);
    QString label, preset;
    WhenShown([&](QWidget* d) {
        label = Child<QLabel>(d, "lblText")->text();
        preset = Child<QLineEdit>(d, "edtPrompt")->text();
        Child<QLineEdit>(d, "edtPrompt")->setText(QString::fromUtf8("日本語ｶﾅ"));
        Press(d, Qt::Key_Return);
    });
    std::string value = Utf8ToCp932("既定");
    EXPECT_TRUE(dialogs.InputQuery("App", Utf8ToCp932("名前?"), value));
    EXPECT_EQ(label, QString::fromUtf8("名前?"));
    EXPECT_EQ(preset, QString::fromUtf8("既定"));
    EXPECT_EQ(value, Utf8ToCp932("日本語ｶﾅ"));
}

// ---- The text area ----

TEST_F(QtWidgetsTest, TextAreaFormHasItsDesignedLayout)
{
    // None of the buttons is a default, so Enter in the memo adds a line instead of confirming.
    WhenShown([](QWidget* d) {
        EXPECT_EQ(d->objectName(), "TfrmTextArea");
        EXPECT_EQ(d->size(), QSize(492, 273));
        EXPECT_EQ(Child<QLabel>(d, "lblText")->pos(), QPoint(16, 8));
        auto* memo = Child<QPlainTextEdit>(d, "mmText");
        ExpectGeometry(memo, 6, 24, 395, 243);
        EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
        // Both scroll bars are always on and wrapping is off, so long lines scroll sideways.
        EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        EXPECT_EQ(d->focusWidget(), memo);
        EXPECT_EQ(Child<QPushButton>(d, "btnOK")->pos(), QPoint(410, 26));
        EXPECT_EQ(Child<QPushButton>(d, "btnCancel")->pos(), QPoint(410, 57));
        EXPECT_EQ(Child<QPushButton>(d, "btnClear")->pos(), QPoint(410, 89));
        for (QPushButton* b : d->findChildren<QPushButton*>())
            EXPECT_FALSE(b->isDefault()) << b->objectName().toStdString();
        QTest::mouseClick(Child<QPushButton>(d, "btnCancel"), Qt::LeftButton);
    });
    std::string value;
    EXPECT_FALSE(Backend().TextArea("App", "Memo", value));
}

TEST_F(QtWidgetsTest, TextAreaAnswers)
{
    // The helper's lambda keeps the name pointer, which is fine here because every name passed is
    // a string literal.
    auto click = [](const char* name) {
        return [name](QWidget* d) { QTest::mouseClick(Child<QPushButton>(d, name), Qt::LeftButton); };
    };
    struct TCase {
        const char* preset;
        std::function<void(QWidget*)> act;
        bool confirmed;
        const char* value;
    };
    const TCase cases[] = {
        // The preset line comes back as the memo holds it, with its CR LF.
        {"abc\r\n", click("btnOK"), true, "abc\r\n"},
        // Enter makes a new line in the memo; lines come back separated by CR LF.
        {"", [](QWidget* d) { QTest::keyClicks(d->focusWidget(), "x"); Press(d, Qt::Key_Return);
             // Enter between "x" and "y" splits the memo into two lines, and the value comes back
             // joined with CR LF.
             QTest::keyClicks(d->focusWidget(), "y"); QTest::mouseClick(Child<QPushButton>(d, "btnOK"), Qt::LeftButton); },
         true, "x\r\ny"},
        // Esc does nothing here: the text typed after it is still taken.
        {"", [](QWidget* d) { Press(d, Qt::Key_Escape); QTest::keyClicks(d->focusWidget(), "z");
             // Esc does not close this form, so the "z" typed after it is still kept.
             QTest::mouseClick(Child<QPushButton>(d, "btnOK"), Qt::LeftButton); }, true, "z"},
        {"a\r\nb\r\n", [](QWidget* d) { QTest::mouseClick(Child<QPushButton>(d, "btnClear"), Qt::LeftButton);
             // Clear empties the memo; OK then confirms an empty string rather than cancelling.
             QTest::mouseClick(Child<QPushButton>(d, "btnOK"), Qt::LeftButton); }, true, ""},
        {"keep\r\n", click("btnCancel"), false, "keep\r\n"},
        {"keep\r\n", [](QWidget* d) { d->close(); }, false, "keep\r\n"},
    };
    // The expected value after Cancel or the close box is the unchanged preset, so only OK writes
    // to `value`.
    for (const TCase& c : cases) {
        WhenShown(c.act);
        std::string value = c.preset;
        EXPECT_EQ(Backend().TextArea("App", "Memo", value), c.confirmed) << c.preset;
        EXPECT_EQ(value, c.value);
    }
}

// ---- The check list ----

TEST_F(QtWidgetsTest, CheckListFormHasItsDesignedLayoutAndShowsTheTicks)
{
    QStringList texts;
    std::vector<bool> shown;
    // -2 is not a row index, so reading 2 afterwards proves the form actually reported its current
    // row.
    int selected = -2;
    WhenShown([&](QWidget* d) {
        EXPECT_EQ(d->objectName(), "TfrmCheckList");
        EXPECT_EQ(d->windowTitle(), "Pick");
        EXPECT_EQ(d->size(), QSize(416, 240));
        EXPECT_EQ(d->font().family(), QString::fromUtf8("ＭＳ Ｐゴシック"));
        EXPECT_EQ(Child<QLabel>(d, "lblText")->text(), "Which?");
        EXPECT_EQ(Child<QLabel>(d, "lblText")->pos(), QPoint(16, 8));
        auto* list = Child<QListWidget>(d, "lbCheck");
        ExpectGeometry(list, 8, 24, 321, 205);
        for (int i = 0; i < list->count(); ++i) {
            texts << list->item(i)->text();
            shown.push_back(list->item(i)->checkState() == Qt::Checked);
        }
        selected = list->currentRow();
        EXPECT_TRUE(Child<QPushButton>(d, "btnOK")->isDefault());
        EXPECT_EQ(Child<QPushButton>(d, "btnOK")->pos(), QPoint(336, 26));
        EXPECT_EQ(Child<QPushButton>(d, "btnCancel")->pos(), QPoint(336, 57));
        QTest::mouseClick(Child<QPushButton>(d, "btnCancel"), Qt::LeftButton);
    });
    // The request is an aggregate: caption, text, items, ticks and the row to select, here row 2.
    TCheckListRequest request{"Pick", "Which?", {"a", "b", "c"}, {false, true, false}, 2};
    EXPECT_FALSE(Backend().CheckList(request));
    EXPECT_EQ(texts, QStringList({"a", "b", "c"}));
    EXPECT_EQ(shown, std::vector<bool>({false, true, false}));
    // The form opened on row 2 as the request asked.
    EXPECT_EQ(selected, 2);
}

TEST_F(QtWidgetsTest, CheckListAnswers)
{
    // Ticks the first item and selects the third, then does `finish`.
    auto tick_then = [](std::function<void(QWidget*)> finish) {
        // The ticks and selection are changed on the live widget before `finish` decides how the
        // form ends.
        return [finish](QWidget* d) {
            auto* list = Child<QListWidget>(d, "lbCheck");
            list->item(0)->setCheckState(Qt::Checked);
            list->setCurrentRow(2);
            finish(d);
        };
    };
    struct TCase {
        std::function<void(QWidget*)> act;
        bool confirmed;
        std::vector<bool> checked;
        int32_t index;
    };
    // In the cancel cases, Checked is the original ticks. Index is still 2 after Cancel because
    // the row was selected, but -1 after the close box, where tick_then never ran and nothing was
    // selected.
    const TCase cases[] = {
        // OK takes the ticks over; Enter is OK.
        {tick_then([](QWidget* d) { QTest::mouseClick(Child<QPushButton>(d, "btnOK"), Qt::LeftButton); }), true,
         {true, true, false}, 2},
        {tick_then([](QWidget* d) { Press(d, Qt::Key_Return); }), true, {true, true, false}, 2},
        // Cancel keeps the old ticks but still reports the selection.
        {tick_then([](QWidget* d) { QTest::mouseClick(Child<QPushButton>(d, "btnCancel"), Qt::LeftButton); }), false,
         {false, true, false}, 2},
        // Esc is no Cancel here: the form stays, and OK after it confirms.
        {tick_then([](QWidget* d) { Press(d, Qt::Key_Escape); EXPECT_TRUE(d->isVisible());
             // After Esc the form must still be visible, and only then is OK clicked.
             QTest::mouseClick(Child<QPushButton>(d, "btnOK"), Qt::LeftButton); }), true, {true, true, false}, 2},
        {[](QWidget* d) { d->close(); }, false, {false, true, false}, -1},
    };
    for (const TCase& c : cases) {
        WhenShown(c.act);
        // Each case starts from a fresh request whose Index is -1, so any row it reports comes
        // from the form.
        TCheckListRequest request{"Pick", "Which?", {"a", "b", "c"}, {false, true, false}, -1};
        EXPECT_EQ(Backend().CheckList(request), c.confirmed);
        EXPECT_EQ(request.Checked, c.checked);
        EXPECT_EQ(request.Index, c.index);
    }
}

TEST_F(QtWidgetsTest, CheckListThroughTheDialogsKeepsTheTicksAtTheItemCount)
{
    TScriptedDialogs unused;
    TWindowedDialogs dialogs(Loader(), unused);
    WhenShown([](QWidget* d) {
        auto* list = Child<QListWidget>(d, "lbCheck");
        EXPECT_EQ(list->item(0)->text(), QString::fromUtf8("あ"));
        EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);  // a tick missing from the caller's list is false
        list->item(1)->setCheckState(Qt::Checked);
        Press(d, Qt::Key_Return);
    });
    // A tick list shorter than the item list gets padded with false, so the two-item answer has
    // two entries.
    std::vector<bool> checked = {true};
    // Index 7 is beyond the two items, so no row is selected and -1 comes back.
    int32_t index = 7;  // no such item: none is selected
    EXPECT_TRUE(dialogs.CheckList("c", "t", {Utf8ToCp932("あ"), "b"}, checked, index));
    EXPECT_EQ(checked, std::vector<bool>({true, true}));
    EXPECT_EQ(index, -1);
}

// ---- File and folder dialogs ----

class QtFileDialogTest : public QtWidgetsTest
{
protected:
    void SetUp() override
    {
        // The folder name includes the process id, so test programs running at the same time do
        // not share it; create_directories does not fail if the folder already exists.
        m_Folder = std::filesystem::temp_directory_path() / ("qv_widgets_" + std::to_string(getpid()));
        std::filesystem::create_directories(m_Folder / "sub");
        for (const char* name : {"one.txt", "two.txt"})
            std::ofstream(m_Folder / name) << "x";
    }
    void TearDown() override { std::filesystem::remove_all(m_Folder); }

    std::string Path(const char* name) const { return (m_Folder / name).string(); }

    std::filesystem::path m_Folder;
};

// Types into the file dialog's name field and accepts.
std::function<void(QWidget*)> TypeAndAccept(const QString& text)
{
    // The name field is found by its object name and filled in. The dialog's accept slot is then
    // invoked by name through Qt's meta-object system.
    return [text](QWidget* d) {
        auto* dialog = qobject_cast<QFileDialog*>(d);
        ASSERT_NE(dialog, nullptr);
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(text);
        QMetaObject::invokeMethod(dialog, "accept");
    };
}

TEST_F(QtFileDialogTest, CancelledDialogsGiveNothing)
{
    // Every kind cancelled with Esc must return false and also clear the stale path that was
    // passed in.
    for (TFileDialogKind kind : {TFileDialogKind::fdOpen, TFileDialogKind::fdOpenMany, TFileDialogKind::fdSave,
                                 TFileDialogKind::fdFolder}) {
        WhenShown([](QWidget* d) { Press(d, Qt::Key_Escape); });
        std::vector<std::string> paths = {"stale"};
        // The braces fill the kind, the title and the folder to start in; an empty folder is
        // passed here.
        EXPECT_FALSE(Backend().FileDialog({kind, "t", ""}, paths));
        EXPECT_TRUE(paths.empty());
    }
}

TEST_F(QtFileDialogTest, ChosenFilesComeBackAsPaths)
{
    QString title;
    WhenShown([&](QWidget* d) {
        title = d->windowTitle();
        TypeAndAccept(QString::fromStdString(Path("one.txt")))(d);
    });
    std::vector<std::string> paths;
    EXPECT_TRUE(Backend().FileDialog({TFileDialogKind::fdOpen, "Open it", ""}, paths));
    EXPECT_EQ(title, "Open it");
    EXPECT_EQ(paths, std::vector<std::string>({Path("one.txt")}));

    // Several files, quoted in the name field as the dialog itself writes them.
    WhenShown([&](QWidget* d) {
        // The dialog is moved into the test folder so that the quoted relative names resolve
        // against it.
        qobject_cast<QFileDialog*>(d)->setDirectory(QString::fromStdString(m_Folder.string()));
        TypeAndAccept("\"one.txt\" \"two.txt\"")(d);
    });
    EXPECT_TRUE(Backend().FileDialog({TFileDialogKind::fdOpenMany, "t", ""}, paths));
    EXPECT_EQ(paths, std::vector<std::string>({Path("one.txt"), Path("two.txt")}));

    // Saving takes a new name, and an existing one without asking.
    for (const char* name : {"new.txt", "two.txt"}) {
        WhenShown(TypeAndAccept(QString::fromStdString(Path(name))));
        EXPECT_TRUE(Backend().FileDialog({TFileDialogKind::fdSave, "t", ""}, paths));
        EXPECT_EQ(paths, std::vector<std::string>({Path(name)}));
    }
}

TEST_F(QtFileDialogTest, TheFolderDialogStartsInTheFolderGiven)
{
    QString shown;
    WhenShown([&](QWidget* d) {
        shown = qobject_cast<QFileDialog*>(d)->directory().absolutePath();
        TypeAndAccept(QString::fromStdString(Path("sub")))(d);
    });
    std::vector<std::string> paths;
    // The third field is the start folder; the dialog is checked to open in it before a subfolder
    // is chosen.
    EXPECT_TRUE(Backend().FileDialog({TFileDialogKind::fdFolder, "t", m_Folder.string()}, paths));
    EXPECT_EQ(shown.toStdString(), m_Folder.string());
    EXPECT_EQ(paths, std::vector<std::string>({Path("sub")}));

    // A folder that does not exist: the current one.
    WhenShown([&](QWidget* d) {
        shown = qobject_cast<QFileDialog*>(d)->directory().absolutePath();
        Press(d, Qt::Key_Escape);
    });
    // A start folder that does not exist falls back to the process's current directory.
    EXPECT_FALSE(Backend().FileDialog({TFileDialogKind::fdFolder, "t", Path("missing")}, paths));
    EXPECT_EQ(shown, QDir::currentPath());
}

// ---- The object protocol ----

// Every event the backend sends, as "object:name", and every destroyed notice, as "-handle"; one per test.
struct TRecorder {
    // Entries look like "handle:event" or "-handle" and are kept in arrival order.
    std::vector<std::string> Log;
    std::function<TWidgetFlow(TWidgetEvent&)> OnEvent;
    int Id = 0;
    TRecorder()
    {
        // Listen takes one callback for events and one for destroyed notices and returns an id.
        // The destructor unregisters that id, so no callback runs after the recorder is gone.
        Id = Loader().Listen(
            [this](TWidgetEvent& e) {
                Log.push_back(std::to_string(e.Object) + ":" + std::string(e.Name));
                // Without an OnEvent, every event is answered with kContinue.
                return OnEvent ? OnEvent(e) : TWidgetFlow::kContinue;
            },
            [this](TWidgetHandle h) { Log.push_back("-" + std::to_string(h)); });
    }
    ~TRecorder() { Loader().Unlisten(Id); }
    bool Saw(const std::string& entry) const { return std::find(Log.begin(), Log.end(), entry) != Log.end(); }
};

std::string Tag(TWidgetHandle h, const char* event) { return std::to_string(h) + ":" + event; }

template <class T>
T* QtOf(TWidgetHandle h)
{
    // The handle's object, through the property every object with a handle can be found by: its name.
    TWidgetBackend& b = Backend();
    // The object's Name property is overwritten with a unique value so its Qt widget can be found
    // by object name. If that widget is not of type T, dynamic_cast returns null.
    std::string name = "qv_object_" + std::to_string(h);
    EXPECT_EQ(b.Set(h, "Name", name), TWidgetStatus::kOk);
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == QString::fromStdString(name))
            return dynamic_cast<T*>(w);
    return nullptr;
}

TWidgetValue Read(TWidgetHandle h, const char* name)
{
    TWidgetValue v;
    EXPECT_EQ(Backend().Get(h, name, v), TWidgetStatus::kOk) << name;
    return v;
}

// Enum and set rows are expected to carry their values as strings, and kLines as a vector of
// strings.
bool TypeFits(TWidgetType type, const TWidgetValue& v)
{
    switch (type) {
    case TWidgetType::kBool:
        return std::holds_alternative<bool>(v);
    case TWidgetType::kInteger:
        return std::holds_alternative<int64_t>(v);
    case TWidgetType::kFloat:
        return std::holds_alternative<double>(v);
    case TWidgetType::kString:
    case TWidgetType::kEnum:
    case TWidgetType::kSet:
        return std::holds_alternative<std::string>(v);
    case TWidgetType::kLines:
        return std::holds_alternative<std::vector<std::string>>(v);
    case TWidgetType::kObject:
        return std::holds_alternative<TWidgetObject>(v);
    case TWidgetType::kPoint:
        return std::holds_alternative<TWidgetPoint>(v);
    case TWidgetType::kRect:
        return std::holds_alternative<TWidgetRect>(v);
    }
    // Reached only for a type value outside the listed enumerators.
    return false;
}

// Every property row of every class that can be made is read once with the type it declares, and every writable
// row written with what it gave (a stored one gives the same back); the font rows through a control's font.
TEST_F(QtWidgetsTest, EveryCatalogueRowReadsAndWritesItsType)
{
    TWidgetBackend& b = Backend();
    const char* classes[] = {"TForm", "TEdit", "TMemo", "TSpinEdit", "TButton", "TCheckBox", "TRadioButton",
                             "TLabel", "TTimer", "TPanel", "TGroupBox", "TRadioGroup", "TProgressBar", "TSplitter",
                             "TImage", "TAction", "TFont"};
    // TFont is not created directly: its handle is the object held in the form's Font property.
    TWidgetHandle form = b.Create("TForm", 0);
    for (const char* name : classes) {
        TWidgetHandle h = 0;
        if (std::string(name) == "TFont") {
            h = std::get<TWidgetObject>(Read(form, "Font")).Handle;
        } else {
            h = b.Create(name, form);
        }
        ASSERT_NE(h, 0u) << name;
        const TWidgetClassInfo* info = b.Describe(h);
        ASSERT_NE(info, nullptr) << name;
        EXPECT_EQ(info->Name, name);
        // Every other control that has a Parent row is placed on the form first, so rows that
        // depend on a parent read as they would in use.
        if (std::string(name) != "TFont" && std::string(name) != "TForm" && info->FindProperty("Parent")) {
            EXPECT_EQ(b.Set(h, "Parent", TWidgetObject{form}), TWidgetStatus::kOk) << name;
        }
        for (const TWidgetProperty& p : info->Properties) {
            if (!p.Readable)
                continue;
            TWidgetValue v;
            ASSERT_EQ(b.Get(h, p.Name, v), TWidgetStatus::kOk) << name << "." << p.Name;
            EXPECT_TRUE(TypeFits(p.Type, v)) << name << "." << p.Name;
            // Parent is skipped because it was set above; rows that cannot be written are only
            // read.
            if (!p.Writable || p.Name == "Parent")
                continue;
            // The value just read is written back. For stored rows, reading again must give an
            // equal value; unstored rows only have to accept the write.
            EXPECT_EQ(b.Set(h, p.Name, v), TWidgetStatus::kOk) << name << "." << p.Name;
            if (p.Stored) {
                TWidgetValue back;
                b.Get(h, p.Name, back);
                EXPECT_EQ(back, v) << name << "." << p.Name;
            }
        }
    }
    b.Destroy(form);
}

// A radio group is a group box: its caption is the frame's title, not a window title nobody sees.
TEST_F(QtWidgetsTest, ARadioGroupShowsItsCaptionAsTheFramesTitle)
{
    TWidgetBackend& b = Backend();
    TWidgetHandle form = b.Create("TForm", 0);
    TWidgetHandle group = b.Create("TRadioGroup", form);
    ASSERT_EQ(b.Set(group, "Caption", std::string("選択")), TWidgetStatus::kOk);
    bool titled = false;
    // The caption is found by looking for any group box in the application whose frame title
    // matches it.
    for (QWidget* w : QApplication::allWidgets())
        if (auto* box = qobject_cast<QGroupBox*>(w))
            titled = titled || box->title() == QString::fromUtf8("選択");
    EXPECT_TRUE(titled);
    b.Destroy(form);
}

TEST_F(QtWidgetsTest, PropertiesByNameInAnyCaseWithTheirValues)
{
    TWidgetBackend& b = Backend();
    // Class names are matched regardless of case, as property names are below.
    TWidgetHandle form = b.Create("tform", 0);  // class names in any case too
    TWidgetHandle edit = b.Create("TEdit", form);
    TWidgetHandle memo = b.Create("TMemo", form);
    TWidgetHandle group = b.Create("TRadioGroup", form);
    struct TCase {
        TWidgetHandle object;
        const char* name;
        TWidgetValue value;
        TWidgetValue expected;
    };
    // Some writes are converted. 120.0 written to Width reads back as the integer 120. A string
    // written to Lines is split at CR LF, so "1\r\n2\r\n" becomes two lines with no empty third
    // one. "bsdialog" reads back spelled as "bsDialog".
    const TCase cases[] = {
        {form, "caption", std::string("転送中"), std::string("転送中")},
        {edit, "LEFT", int64_t{10}, int64_t{10}},
        {edit, "Width", 120.0, int64_t{120}},
        {edit, "Text", std::string("hello"), std::string("hello")},
        {memo, "Lines", std::vector<std::string>{"a", "b"}, std::vector<std::string>{"a", "b"}},
        {memo, "Text", std::string("x\r\ny"), std::string("x\r\ny")},
        {memo, "Lines", std::string("1\r\n2\r\n"), std::vector<std::string>{"1", "2"}},
        {group, "Items", std::vector<std::string>{"one", "two"}, std::vector<std::string>{"one", "two"}},
        {group, "ItemIndex", int64_t{1}, int64_t{1}},
        {form, "BorderStyle", std::string("bsdialog"), std::string("bsDialog")},
        {edit, "Tag", int64_t{-7}, int64_t{-7}},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(b.Set(c.object, c.name, c.value), TWidgetStatus::kOk) << c.name;
        EXPECT_EQ(Read(c.object, c.name), c.expected) << c.name;
    }
    TWidgetValue none;
    // A string for an integer row and an unknown enum name give kBadValue. An unknown property and
    // a write to a read-only row give kNoMember.
    EXPECT_EQ(b.Set(edit, "Left", std::string("x")), TWidgetStatus::kBadValue);
    EXPECT_EQ(b.Set(form, "BorderStyle", std::string("bsNoSuch")), TWidgetStatus::kBadValue);
    EXPECT_EQ(b.Get(edit, "NoSuchProperty", none), TWidgetStatus::kNoMember);
    EXPECT_EQ(b.Set(edit, "ComponentCount", int64_t{1}), TWidgetStatus::kNoMember);  // read-only
    // Qt's own properties under Qt's names, where the catalogue has no row.
    EXPECT_EQ(b.Set(edit, "placeholderText", std::string("type here")), TWidgetStatus::kOk);
    EXPECT_EQ(Read(edit, "PlaceholderText"), TWidgetValue(std::string("type here")));
    b.Destroy(form);
}

TEST_F(QtWidgetsTest, OwnersListTheirComponentsAndParentsShowTheirControls)
{
    TWidgetBackend& b = Backend();
    TWidgetHandle form = b.Create("TForm", 0);
    TWidgetHandle panel = b.Create("TPanel", form);
    // Owner and parent are separate: the owner comes from Create, and the parent only from the
    // Parent property.
    TWidgetHandle button = b.Create("TButton", 0);  // no owner, no parent: it exists but is not shown
    EXPECT_EQ(b.Create("TNoSuchClass", 0), 0u);
    EXPECT_EQ(b.Create("TControl", 0), 0u);  // not creatable
    // Only the panel is owned by the form; the button was created with no owner.
    EXPECT_EQ(Read(form, "ComponentCount"), TWidgetValue(int64_t{1}));
    EXPECT_EQ(Read(panel, "Owner"), TWidgetValue(TWidgetObject{form}));
    // Index 3 does not exist among the form's components, so the move fails and the panel stays at
    // index 0.
    EXPECT_EQ(b.Set(panel, "ComponentIndex", int64_t{3}), TWidgetStatus::kFailed);
    EXPECT_EQ(Read(panel, "ComponentIndex"), TWidgetValue(int64_t{0}));
    EXPECT_EQ(Read(button, "Owner"), TWidgetValue(TWidgetObject{0}));
    EXPECT_EQ(Read(button, "Parent"), TWidgetValue(TWidgetObject{0}));

    EXPECT_EQ(b.Set(panel, "Parent", TWidgetObject{form}), TWidgetStatus::kOk);
    EXPECT_EQ(b.Set(button, "Parent", TWidgetObject{panel}), TWidgetStatus::kOk);
    TWidgetHandle label = b.Create("TLabel", form);
    // A label cannot hold controls. Making the panel a child of the button it contains would form
    // a cycle, so that is refused and LastError holds the message.
    EXPECT_EQ(b.Set(panel, "Parent", TWidgetObject{label}), TWidgetStatus::kBadValue);  // a label holds no control
    EXPECT_EQ(b.Set(panel, "Parent", TWidgetObject{button}), TWidgetStatus::kFailed);    // the button is in the panel
    EXPECT_EQ(b.LastError(), "Control cannot have itself as parent");
    b.Set(form, "Visible", true);
    // Once the form is visible, the button, held by the panel on the form, is showing.
    EXPECT_EQ(Read(button, "Showing"), TWidgetValue(true));
    TWidgetValue found;
    const TWidgetValue at[] = {int64_t{0}};
    // Controls and Components are calls that take an index: index 0 gives the first child, and
    // index 5 is out of range and fails.
    EXPECT_EQ(b.Call(panel, "Controls", at, found), TWidgetStatus::kOk);
    EXPECT_EQ(found, TWidgetValue(TWidgetObject{button}));
    EXPECT_EQ(b.Call(form, "Components", at, found), TWidgetStatus::kOk);
    EXPECT_EQ(found, TWidgetValue(TWidgetObject{panel}));
    const TWidgetValue beyond[] = {int64_t{5}};
    EXPECT_EQ(b.Call(form, "Components", beyond, found), TWidgetStatus::kFailed);
    // Setting a null parent takes the button off the panel: it no longer shows, and the panel
    // holds no controls.
    EXPECT_EQ(b.Set(button, "Parent", TWidgetObject{0}), TWidgetStatus::kOk);
    EXPECT_EQ(Read(button, "Showing"), TWidgetValue(false));
    EXPECT_EQ(Read(panel, "ControlCount"), TWidgetValue(int64_t{0}));

    // Destroying the form takes what it owns and what it holds, each heard of once.
    b.Set(button, "Parent", TWidgetObject{panel});
    // The recorder starts only after the button is back on the panel. The button is not owned by
    // the form but is destroyed with it through the panel, and each destroyed notice is expected.
    TRecorder seen;
    b.Destroy(form);
    EXPECT_TRUE(seen.Saw("-" + std::to_string(form)));
    EXPECT_TRUE(seen.Saw("-" + std::to_string(panel)));
    EXPECT_TRUE(seen.Saw("-" + std::to_string(button)));
    // A handle that has been destroyed gives kNoObject, and Describe returns null for it.
    EXPECT_EQ(b.Get(button, "Caption", found), TWidgetStatus::kNoObject);
    EXPECT_EQ(b.Describe(form), nullptr);
}

TEST_F(QtWidgetsTest, EventsComeFromRealInputAndTheirArgumentsAreWrittenBack)
{
    TWidgetBackend& b = Backend();
    TWidgetHandle form = b.Create("TForm", 0);
    TWidgetHandle edit = b.Create("TEdit", form);
    TWidgetHandle button = b.Create("TButton", form);
    // Controls are given the form as parent explicitly, because Create only sets the owner.
    for (TWidgetHandle h : {edit, button})
        b.Set(h, "Parent", TWidgetObject{form});
    b.Set(form, "Visible", true);
    // Events are sent only for the names connected with `true`; an unknown event name gives
    // kNoMember.
    for (const char* event : {"OnKeyPress", "OnKeyDown", "OnChange"})
        EXPECT_EQ(b.Connect(edit, event, true), TWidgetStatus::kOk) << event;
    EXPECT_EQ(b.Connect(button, "OnClick", true), TWidgetStatus::kOk);
    EXPECT_EQ(b.Connect(button, "OnNoSuchEvent", true), TWidgetStatus::kNoMember);
    TRecorder seen;
    // "a" is typed as "A", "b" not at all, a Delete key is taken by the handler.
    seen.OnEvent = [&](TWidgetEvent& e) {
        // The handler changes the event's arguments, and the backend applies them. Typing "abc"
        // yields "A" and "c", with "b" dropped; the Delete at position 0 is cancelled, so the text
        // stays "Ac".
        if (e.Name == "OnKeyPress" && e.Arguments[0].Value == TWidgetValue(int64_t{'a'}))
            e.Arguments[0].Value = int64_t{'A'};
        else if (e.Name == "OnKeyPress" && e.Arguments[0].Value == TWidgetValue(int64_t{'b'}))
            e.Arguments[0].Value = int64_t{0};
        else if (e.Name == "OnKeyDown" && e.Arguments[0].Value == TWidgetValue(int64_t{0x2E}))
            e.Arguments[0].Value = int64_t{0};
        return TWidgetFlow::kContinue;
    };
    // The edit's real QLineEdit is fetched so that Qt Test can send it real key presses.
    auto* line = QtOf<QLineEdit>(edit);
    ASSERT_NE(line, nullptr);
    QTest::keyClicks(line, "abc");
    line->setCursorPosition(0);
    QTest::keyClick(line, Qt::Key_Delete);
    EXPECT_EQ(Read(edit, "Text"), TWidgetValue(std::string("Ac")));
    EXPECT_TRUE(seen.Saw(Tag(edit, "OnChange")));
    QTest::mouseClick(QtOf<QPushButton>(button), Qt::LeftButton);
    EXPECT_TRUE(seen.Saw(Tag(button, "OnClick")));
    b.Destroy(form);
}

TEST_F(QtWidgetsTest, ModalFormsEndByModalResultOrWhenTheSinkUnwinds)
{
    TWidgetBackend& b = Backend();
    TWidgetHandle form = b.Create("TForm", 0);
    TWidgetHandle ok = b.Create("TButton", form);
    b.Set(ok, "Parent", TWidgetObject{form});
    // Clicking a button whose ModalResult is 1 ends ShowModal with 1 as its result.
    b.Set(ok, "ModalResult", int64_t{1});
    TWidgetValue result;
    // The form has a single push button, so the first child found is the OK button.
    WhenShown([](QWidget* d) { QTest::mouseClick(d->findChildren<QPushButton*>()[0], Qt::LeftButton); });
    EXPECT_EQ(b.Call(form, "ShowModal", {}, result), TWidgetStatus::kOk);
    EXPECT_EQ(result, TWidgetValue(int64_t{1}));
    // A handler that ends the script: the modal display ends and the call returns.
    TWidgetHandle timer = b.Create("TTimer", form);
    b.Set(timer, "Interval", int64_t{5});
    b.Connect(timer, "OnTimer", true);
    TRecorder seen;
    // The timer handler returns kUnwind. ShowModal must then return, and the test expects 2 as its
    // result.
    seen.OnEvent = [](TWidgetEvent& e) { return e.Name == "OnTimer" ? TWidgetFlow::kUnwind : TWidgetFlow::kContinue; };
    EXPECT_EQ(b.Call(form, "ShowModal", {}, result), TWidgetStatus::kOk);
    EXPECT_EQ(result, TWidgetValue(int64_t{2}));
    b.Destroy(form);
}

TEST_F(QtWidgetsTest, ClosingAFormAsksItsHandlers)
{
    TWidgetBackend& b = Backend();
    TWidgetHandle form = b.Create("TForm", 0);
    b.Connect(form, "OnClose", true);
    b.Connect(form, "OnCloseQuery", true);
    TRecorder seen;
    // The handler writes the close action and the query answer into the event's first argument,
    // and each Close call below changes one of them.
    std::string action = "caNone";
    bool can_close = true;
    seen.OnEvent = [&](TWidgetEvent& e) {
        if (e.Name == "OnClose")
            e.Arguments[0].Value = action;
        if (e.Name == "OnCloseQuery")
            e.Arguments[0].Value = can_close;
        return TWidgetFlow::kContinue;
    };
    b.Set(form, "Visible", true);
    TWidgetValue none;
    // The query allows closing but the action is caNone, so the form stays visible.
    b.Call(form, "Close", {}, none);
    EXPECT_EQ(Read(form, "Visible"), TWidgetValue(true));  // caNone
    can_close = false;
    action = "caHide";
    // The query refuses, so caHide is never applied.
    b.Call(form, "Close", {}, none);
    EXPECT_EQ(Read(form, "Visible"), TWidgetValue(true));  // the query said no
    can_close = true;
    // The query allows closing and the action is caHide, so the form is hidden.
    b.Call(form, "Close", {}, none);
    EXPECT_EQ(Read(form, "Visible"), TWidgetValue(false));
    b.Set(form, "Visible", true);
    action = "caFree";
    b.Call(form, "Close", {}, none);
    // With caFree, the form is freed only once events are processed, so the destroyed notice and
    // the null Describe are checked after ProcessEvents.
    b.ProcessEvents(0);
    EXPECT_TRUE(seen.Saw("-" + std::to_string(form)));
    EXPECT_EQ(b.Describe(form), nullptr);
}

TEST_F(QtWidgetsTest, DestroyingAControlFromItsOwnEventIsSafe)
{
    TWidgetBackend& b = Backend();
    TWidgetHandle form = b.Create("TForm", 0);
    TWidgetHandle button = b.Create("TButton", form);
    b.Set(button, "Parent", TWidgetObject{form});
    b.Connect(button, "OnClick", true);
    TRecorder seen;
    // The form, and the button with it, is destroyed from inside the button's own click event.
    seen.OnEvent = [&](TWidgetEvent& e) {
        if (e.Name == "OnClick")
            b.Destroy(form);
        return TWidgetFlow::kContinue;
    };
    b.Set(form, "Visible", true);
    QPushButton* qt_button = QtOf<QPushButton>(button);
    QTest::mouseClick(qt_button, Qt::LeftButton);
    // The button's destroyed notice is already recorded when the click returns.
    EXPECT_TRUE(seen.Saw("-" + std::to_string(button)));
    // The button is expected to be gone for good only after pending events have been processed.
    b.ProcessEvents(0);
    EXPECT_EQ(b.Describe(button), nullptr);
}

TEST_F(QtWidgetsTest, TheWaitForEventsEndsWhenOneArrives)
{
    TWidgetBackend& b = Backend();
    TWidgetHandle timer = b.Create("TTimer", 0);
    b.Set(timer, "Interval", int64_t{20});
    b.Connect(timer, "OnTimer", true);
    TRecorder seen;
    auto start = std::chrono::steady_clock::now();
    // Each ProcessEvents call may wait up to 2 s, and the loop gives up after 5 s.
    while (!seen.Saw(Tag(timer, "OnTimer")) && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        b.ProcessEvents(2000);
    // A wait of two seconds per turn, yet the tick came after about 20 ms.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    b.Destroy(timer);
    // With nothing to come, the wait lasts about what was asked.
    start = std::chrono::steady_clock::now();
    b.ProcessEvents(30);
    // After the timer is destroyed, nothing is left to wake the wait, so a 30 ms wait must last at
    // least 25 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(25));
}

}  // namespace
