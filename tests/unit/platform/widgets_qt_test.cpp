// widgets_qt_test.cpp - the window backend's dialogs as real Qt windows, driven like a user would.
//
// The backend is loaded the way programs load it (TWidgetLoader, dlopen) on Qt's offscreen platform. Each test
// arranges what to do with the dialog once it shows (a timer finds the active modal window, types and clicks
// with Qt Test), then opens the dialog through the backend or through TWindowedDialogs and checks the answer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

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
    return "leak:libfontconfig.so\n";
}

namespace {

// The backend of the whole test program: Qt allows one application per process.
TWidgetLoader& Loader()
{
    static TWidgetLoader loader(QV_WIDGETS_LIBRARY_PATH);
    return loader;
}

TWidgetBackend& Backend()
{
    TWidgetBackend* backend = Loader().Backend();
    if (!backend)
        std::abort();
    return *backend;
}

// Runs `step` on the modal window once one is showing (checked every few milliseconds).
void WhenShown(std::function<void(QWidget* dialog)> step)
{
    auto* timer = new QTimer();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        step(dialog);
    });
    timer->start();
}

template <class T>
T* Child(QWidget* dialog, const char* name)
{
    T* child = dialog->findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// A key pressed where the keyboard focus is, as the user's key would be.
void Press(QWidget* dialog, Qt::Key key)
{
    QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
    QTest::keyClick(target, key);
}

QPushButton* ButtonCaptioned(QWidget* dialog, const QString& caption)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == caption)
            return button;
    }
    ADD_FAILURE() << "no button " << caption.toStdString();
    return nullptr;
}

void ExpectGeometry(QWidget* widget, int left, int top, int width, int height)
{
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry(), QRect(left, top, width, height)) << widget->objectName().toStdString();
}

class QtWidgetsTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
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
        EXPECT_EQ(box->defaultButton()->text(), "Yes");
        Press(d, Qt::Key_Escape);
    });
    // A script's text is shown as it is, markup included; CP932 arrives as Unicode.
    EXPECT_EQ(dialogs.MessageBox(Utf8ToCp932("確認"), "<b>x</b>", mbYesNoCancel | kMessageIconQuestion), mrCancel);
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
        EXPECT_EQ(d->size(), QSize(492, 73));
        EXPECT_EQ(d->font().pixelSize(), 12);
        auto* label = Child<QLabel>(d, "lblText");
        ExpectGeometry(label, 12, 8, 381, 29);
        EXPECT_TRUE(label->wordWrap());
        EXPECT_EQ(label->text(), "Name?");
        ExpectGeometry(Child<QLineEdit>(d, "edtPrompt"), 10, 41, 385, 20);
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
    const TCase cases[] = {
        // OK with the field emptied answers an empty text, not a cancel.
        {"abc", [](QWidget* d) { Child<QLineEdit>(d, "edtPrompt")->clear(); Press(d, Qt::Key_Return); }, true, ""},
        {"", [](QWidget* d) { QTest::keyClicks(d->focusWidget(), "Bob"); Press(d, Qt::Key_Enter); }, true, "Bob"},
        // Typing replaces the preset, which starts selected.
        {"old", [](QWidget* d) { QTest::keyClicks(d->focusWidget(), "new");
             QTest::mouseClick(Child<QPushButton>(d, "btnOK"), Qt::LeftButton); }, true, "new"},
        {"keep", [](QWidget* d) { QTest::mouseClick(Child<QPushButton>(d, "btnOK"), Qt::LeftButton); }, true, "keep"},
        // Esc, Cancel and the close box cancel and leave the value alone.
        {"x", [](QWidget* d) { QTest::keyClicks(d->focusWidget(), "y"); Press(d, Qt::Key_Escape); }, false, "x"},
        {"x", [](QWidget* d) { QTest::mouseClick(Child<QPushButton>(d, "btnCancel"), Qt::LeftButton); }, false, "x"},
        {"x", [](QWidget* d) { d->close(); }, false, "x"},
    };
    for (const TCase& c : cases) {
        WhenShown(c.act);
        std::string value = c.preset;
        EXPECT_EQ(Backend().Prompt("App", "Name?", value), c.confirmed) << c.preset;
        EXPECT_EQ(value, c.value);
    }
}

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
    WhenShown([](QWidget* d) {
        EXPECT_EQ(d->objectName(), "TfrmTextArea");
        EXPECT_EQ(d->size(), QSize(492, 273));
        EXPECT_EQ(Child<QLabel>(d, "lblText")->pos(), QPoint(16, 8));
        auto* memo = Child<QPlainTextEdit>(d, "mmText");
        ExpectGeometry(memo, 6, 24, 395, 243);
        EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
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
             QTest::keyClicks(d->focusWidget(), "y"); QTest::mouseClick(Child<QPushButton>(d, "btnOK"), Qt::LeftButton); },
         true, "x\r\ny"},
        // Esc does nothing here: the text typed after it is still taken.
        {"", [](QWidget* d) { Press(d, Qt::Key_Escape); QTest::keyClicks(d->focusWidget(), "z");
             QTest::mouseClick(Child<QPushButton>(d, "btnOK"), Qt::LeftButton); }, true, "z"},
        {"a\r\nb\r\n", [](QWidget* d) { QTest::mouseClick(Child<QPushButton>(d, "btnClear"), Qt::LeftButton);
             QTest::mouseClick(Child<QPushButton>(d, "btnOK"), Qt::LeftButton); }, true, ""},
        {"keep\r\n", click("btnCancel"), false, "keep\r\n"},
        {"keep\r\n", [](QWidget* d) { d->close(); }, false, "keep\r\n"},
    };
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
    TCheckListRequest request{"Pick", "Which?", {"a", "b", "c"}, {false, true, false}, 2};
    EXPECT_FALSE(Backend().CheckList(request));
    EXPECT_EQ(texts, QStringList({"a", "b", "c"}));
    EXPECT_EQ(shown, std::vector<bool>({false, true, false}));
    EXPECT_EQ(selected, 2);
}

TEST_F(QtWidgetsTest, CheckListAnswers)
{
    // Ticks the first item and selects the third, then does `finish`.
    auto tick_then = [](std::function<void(QWidget*)> finish) {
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
             QTest::mouseClick(Child<QPushButton>(d, "btnOK"), Qt::LeftButton); }), true, {true, true, false}, 2},
        {[](QWidget* d) { d->close(); }, false, {false, true, false}, -1},
    };
    for (const TCase& c : cases) {
        WhenShown(c.act);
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
    std::vector<bool> checked = {true};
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
    for (TFileDialogKind kind : {TFileDialogKind::fdOpen, TFileDialogKind::fdOpenMany, TFileDialogKind::fdSave,
                                 TFileDialogKind::fdFolder}) {
        WhenShown([](QWidget* d) { Press(d, Qt::Key_Escape); });
        std::vector<std::string> paths = {"stale"};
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
    EXPECT_TRUE(Backend().FileDialog({TFileDialogKind::fdFolder, "t", m_Folder.string()}, paths));
    EXPECT_EQ(shown.toStdString(), m_Folder.string());
    EXPECT_EQ(paths, std::vector<std::string>({Path("sub")}));

    // A folder that does not exist: the current one.
    WhenShown([&](QWidget* d) {
        shown = qobject_cast<QFileDialog*>(d)->directory().absolutePath();
        Press(d, Qt::Key_Escape);
    });
    EXPECT_FALSE(Backend().FileDialog({TFileDialogKind::fdFolder, "t", Path("missing")}, paths));
    EXPECT_EQ(shown, QDir::currentPath());
}

// ---- Forms and controls of the GUI layer ----

TEST_F(QtWidgetsTest, FormsAndControlsByIdWithPropertiesAndEvents)
{
    TWidgetBackend& b = Backend();
    TWidgetId form = b.CreateWidget("Form", 0);
    ASSERT_NE(form, 0u);
    EXPECT_EQ(b.CreateWidget("Button", 0), 0u);  // a control needs a form
    EXPECT_EQ(b.CreateWidget("NoSuchKind", form), 0u);
    TWidgetId edit = b.CreateWidget("edit", form);  // kinds in any case
    TWidgetId ok = b.CreateWidget("Button", form);
    TWidgetId cancel = b.CreateWidget("Button", form);
    TWidgetId list = b.CreateWidget("CheckListBox", form);

    struct TCase {
        TWidgetId widget;
        const char* name;
        TWidgetValue value;
    };
    const TCase cases[] = {
        {form, "Caption", std::string("転送中")},
        {form, "ClientWidth", int64_t{300}},
        {edit, "left", int64_t{10}},
        {edit, "TOP", int64_t{20}},
        {edit, "Width", int64_t{120}},
        {edit, "Text", std::string("hello")},
        {ok, "Caption", std::string("OK")},
        {ok, "Default", true},
        {ok, "ModalResult", int64_t{1}},
        {cancel, "Cancel", true},
        {cancel, "ModalResult", int64_t{2}},
        {list, "Items", std::vector<std::string>{"a", "b"}},
        {list, "ItemIndex", int64_t{1}},
        {form, "FontHeight", int64_t{12}},
    };
    for (const TCase& c : cases) {
        EXPECT_TRUE(b.SetProperty(c.widget, c.name, c.value)) << c.name;
        TWidgetValue back;
        EXPECT_TRUE(b.GetProperty(c.widget, c.name, back)) << c.name;
        EXPECT_EQ(back, c.value) << c.name;
    }
    // Wrong types and unknown names are refused.
    EXPECT_FALSE(b.SetProperty(edit, "Left", std::string("x")));
    EXPECT_FALSE(b.SetProperty(edit, "Checked", true));
    TWidgetValue none;
    EXPECT_FALSE(b.GetProperty(edit, "NoSuchProperty", none));

    // Modal display: a button's modal result closes the form; Esc clicks the Cancel button.
    std::vector<std::string> events;
    b.SetEventHandler(ok, "Click", [&](const TWidgetEvent& e) { events.push_back(e.Name); });
    b.SetEventHandler(edit, "Change", [&](const TWidgetEvent& e) { events.push_back(e.Name); });
    WhenShown([](QWidget* d) {
        QTest::keyClicks(d->findChild<QLineEdit*>(), "!");
        QTest::mouseClick(d->findChildren<QPushButton*>()[0], Qt::LeftButton);
    });
    EXPECT_EQ(b.ShowModal(form), 1);
    EXPECT_EQ(events, std::vector<std::string>({"Change", "Click"}));
    TWidgetValue text;
    EXPECT_TRUE(b.GetProperty(edit, "Text", text));
    EXPECT_EQ(text, TWidgetValue(std::string("hello!")));
    WhenShown([](QWidget* d) { QTest::keyClick(d, Qt::Key_Escape); });
    EXPECT_EQ(b.ShowModal(form), 2);
    // EndModal from a timer, as a script's handler would.
    TTimerId timer = 0;
    int ticks = 0;
    timer = b.StartTimer(5, [&] {
        if (++ticks == 3)
            b.EndModal(form, 7);
    });
    EXPECT_EQ(b.ShowModal(form), 7);
    b.StopTimer(timer);
    EXPECT_EQ(ticks, 3);

    // Destroying the form takes its controls: their ids are unknown from then on.
    b.DestroyWidget(form);
    b.ProcessEvents();
    EXPECT_FALSE(b.SetProperty(edit, "Text", std::string("x")));
    EXPECT_FALSE(b.GetProperty(form, "Caption", none));
    EXPECT_EQ(b.ShowModal(form), 2);
}

TEST_F(QtWidgetsTest, ATimerStoppedFromItsOwnHandlerFiresNoMore)
{
    TWidgetBackend& b = Backend();
    int ticks = 0;
    TTimerId timer = 0;
    timer = b.StartTimer(1, [&] {
        ++ticks;
        b.StopTimer(timer);
    });
    for (int i = 0; i < 50; ++i) {
        b.ProcessEvents();
        QTest::qWait(1);
    }
    EXPECT_EQ(ticks, 1);
}

}  // namespace
