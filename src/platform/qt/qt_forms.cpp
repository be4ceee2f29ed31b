// qt_forms.cpp - the standard dialogs as Qt windows: message boxes, the prompt, text-area and check-list forms,
// and the file and folder dialogs.
//
// The three forms are laid out by hand at fixed pixel positions, as designed: every control carries its design
// name as object name (lblText, edtPrompt, btnOK, ...) and each form its class name (TfrmPrompt, ...), so that
// tests and tools find them. Script texts are shown as plain text, never interpreted as markup.
#include "platform/qt/qt_backend.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

namespace {

// The forms' fonts: 12 pixels high.
constexpr char kPromptFont[] = "MS UI Gothic";
constexpr char kCheckListFont[] = "ＭＳ Ｐゴシック";
constexpr int kFontPixels = 12;

// Codes a form closes with.
constexpr int kResultOK = 1;
constexpr int kResultCancel = 2;

QString FromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

std::string ToUtf8(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// A fixed-size form of the system's own. Esc closes it with Cancel only when it has an Esc button, as the design
// of each form says; the window's close box always closes it with Cancel.
class TFixedForm : public QDialog
{
public:
    TFixedForm(QWidget* owner, const char* class_name, int width, int height, const char* font, bool esc_cancels)
        : QDialog(owner), m_EscCancels(esc_cancels)
    {
        setObjectName(class_name);
        setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint);
        setFixedSize(width, height);
        QFont face(QString::fromUtf8(font));
        face.setPixelSize(kFontPixels);
        setFont(face);
    }

    // A button at its place with its caption; clicking it closes the form with `result` (0: stays open).
    QPushButton* AddButton(const char* name, const char* caption, int left, int top, int result)
    {
        auto* button = new QPushButton(QString::fromUtf8(caption), this);
        button->setObjectName(name);
        button->setGeometry(left, top, 75, 25);
        if (result)
            connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
        return button;
    }

    QLabel* AddLabel(const std::string& text, int left, int top)
    {
        auto* label = new QLabel(FromUtf8(text), this);
        label->setObjectName("lblText");
        label->setTextFormat(Qt::PlainText);
        label->move(left, top);
        label->adjustSize();
        return label;
    }

    // Shows the form modally, centred on its owner (or the screen), and gives the code it closed with.
    int Run()
    {
        QWidget* owner = parentWidget();
        QRect area = owner ? owner->frameGeometry()
                           : (QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry()
                                                           : QRect(0, 0, width(), height()));
        move(area.center() - rect().center());
        int result = exec();
        return result == kResultOK ? kResultOK : kResultCancel;
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape && !m_EscCancels) {
            event->accept();  // no Esc button: Esc does nothing
            return;
        }
        QDialog::keyPressEvent(event);
    }
    void reject() override { done(kResultCancel); }

private:
    bool m_EscCancels;
};

QMessageBox::Icon IconOf(int32_t icon)
{
    switch (icon) {
    case 0x10:
        return QMessageBox::Critical;
    case 0x20:
        return QMessageBox::Question;
    case 0x30:
        return QMessageBox::Warning;
    case 0x40:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// The memo holds lines separated by line feeds; the engine's texts separate them by CR LF.
QString MemoText(const std::string& text)
{
    QString memo = FromUtf8(text);
    memo.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return memo;
}

std::string TextOfMemo(const QString& memo)
{
    QString text = memo;
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return ToUtf8(text);
}

}  // namespace

int32_t ShowMessageBox(QWidget* owner, const TMessageBoxRequest& request)
{
    QWidget* before = QApplication::activeWindow();
    QMessageBox box(owner);
    box.setObjectName("MessageBox");
    box.setWindowTitle(FromUtf8(request.Caption));
    box.setTextFormat(Qt::PlainText);
    box.setText(FromUtf8(request.Text));
    box.setIcon(IconOf(request.Icon));

    // The buttons keep their order: one role for all of them.
    std::vector<std::pair<QAbstractButton*, int32_t>> buttons;
    for (const TWidgetButton& b : request.Buttons) {
        QPushButton* button = box.addButton(FromUtf8(b.Caption), QMessageBox::ActionRole);
        buttons.emplace_back(button, b.Result);
        if (b.Result == request.CloseResult)
            box.setEscapeButton(button);
    }
    if (request.DefaultIndex < buttons.size())
        box.setDefaultButton(static_cast<QPushButton*>(buttons[request.DefaultIndex].first));
    box.exec();

    int32_t result = request.CloseResult;
    for (const auto& [button, code] : buttons) {
        if (button == box.clickedButton())
            result = code;
    }
    if (before && before != &box)
        before->activateWindow();
    return result;
}

bool ShowPromptForm(QWidget* owner, const std::string& caption, const std::string& label, std::string& value)
{
    TFixedForm form(owner, "TfrmPrompt", 492, 73, kPromptFont, true);
    form.setWindowTitle(FromUtf8(caption));
    QLabel* text = form.AddLabel(label, 12, 8);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setFixedSize(381, 29);
    auto* edit = new QLineEdit(FromUtf8(value), &form);
    edit->setObjectName("edtPrompt");
    edit->setGeometry(10, 41, 385, 20);
    QPushButton* ok = form.AddButton("btnOK", "OK", 408, 8, kResultOK);
    ok->setDefault(true);
    form.AddButton("btnCancel", "Cancel", 408, 40, kResultCancel);
    edit->setFocus();
    edit->selectAll();
    if (form.Run() != kResultOK)
        return false;
    value = ToUtf8(edit->text());
    return true;
}

bool ShowTextAreaForm(QWidget* owner, const std::string& caption, const std::string& label, std::string& value)
{
    TFixedForm form(owner, "TfrmTextArea", 492, 273, kPromptFont, false);
    form.setWindowTitle(FromUtf8(caption));
    form.AddLabel(label, 16, 8);
    auto* memo = new QPlainTextEdit(&form);
    memo->setObjectName("mmText");
    memo->setGeometry(6, 24, 395, 243);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setTabChangesFocus(true);
    memo->setPlainText(MemoText(value));
    // Neither button is the default: Enter belongs to the memo.
    for (QPushButton* button : {form.AddButton("btnOK", "OK", 410, 26, kResultOK),
                                form.AddButton("btnCancel", "Cancel", 410, 57, kResultCancel),
                                form.AddButton("btnClear", "Clear", 410, 89, 0)}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    QObject::connect(form.findChild<QPushButton*>("btnClear"), &QPushButton::clicked, memo, &QPlainTextEdit::clear);
    memo->setFocus();
    if (form.Run() != kResultOK)
        return false;
    value = TextOfMemo(memo->toPlainText());
    return true;
}

bool ShowCheckListForm(QWidget* owner, TCheckListRequest& request)
{
    TFixedForm form(owner, "TfrmCheckList", 416, 240, kCheckListFont, false);
    form.setWindowTitle(FromUtf8(request.Caption));
    form.AddLabel(request.Label, 16, 8);
    auto* list = new QListWidget(&form);
    list->setObjectName("lbCheck");
    list->setGeometry(8, 24, 321, 205);
    list->setUniformItemSizes(true);
    for (size_t i = 0; i < request.Items.size(); ++i) {
        auto* item = new QListWidgetItem(FromUtf8(request.Items[i]), list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        bool ticked = i < request.Checked.size() && request.Checked[i];
        item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    }
    if (request.Index >= 0 && request.Index < list->count())
        list->setCurrentRow(request.Index);
    else
        list->setCurrentRow(-1);
    QPushButton* ok = form.AddButton("btnOK", "OK", 336, 26, kResultOK);
    ok->setDefault(true);
    form.AddButton("btnCancel", "Cancel", 336, 57, kResultCancel);
    list->setFocus();

    bool confirmed = form.Run() == kResultOK;
    request.Index = list->currentItem() && list->currentItem()->isSelected() ? list->currentRow() : -1;
    if (confirmed) {
        request.Checked.assign(request.Items.size(), false);
        for (int i = 0; i < list->count() && static_cast<size_t>(i) < request.Items.size(); ++i)
            request.Checked[static_cast<size_t>(i)] = list->item(i)->checkState() == Qt::Checked;
    }
    return confirmed;
}

bool ShowFileDialog(QWidget* owner, const TFileDialogRequest& request, std::vector<std::string>& paths)
{
    paths.clear();
    QFileDialog dialog(owner, FromUtf8(request.Title));
    dialog.setObjectName("FileDialog");
    // Qt's own dialog everywhere, so it looks and behaves the same on every desktop and can be driven by tests.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    switch (request.Kind) {
    case TFileDialogKind::fdOpen:
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case TFileDialogKind::fdOpenMany:
        dialog.setFileMode(QFileDialog::ExistingFiles);
        break;
    case TFileDialogKind::fdSave:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);  // the caller decides about existing files
        break;
    case TFileDialogKind::fdFolder:
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        break;
    }
    if (request.Kind == TFileDialogKind::fdFolder) {
        QString folder = FromUtf8(request.FileName);
        dialog.setDirectory(!folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::currentPath());
    } else if (!request.FileName.empty()) {
        dialog.selectFile(FromUtf8(request.FileName));
    }
    if (dialog.exec() != QDialog::Accepted)
        return false;
    for (const QString& file : dialog.selectedFiles())
        paths.push_back(ToUtf8(file));
    return !paths.empty();
}
