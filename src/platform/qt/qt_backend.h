// qt_backend.h - TQtBackend, the window backend on Qt 5 Widgets.
//
// The library's one export makes it (qt_backend.cpp). It runs on the thread that loads it and uses the process's
// QApplication, creating one when there is none yet; that one stays until the process ends.
//
// Widgets are kept by id in a table of guarded pointers: a widget destroyed with its parent leaves a null entry
// that every operation treats as an unknown id. Script handlers run from Qt's event dispatch; one that throws
// would unwind through Qt, so every call into a handler catches and drops what is thrown (the GUI layer reports
// script errors itself before they get here).
#pragma once

#include <QPointer>
#include <QWidget>

#include <map>

#include "platform/widgets.h"

class QApplication;
class QTimer;

class TQtBackend : public TWidgetBackend
{
public:
    TQtBackend();
    ~TQtBackend() override;

    int32_t MessageBox(const TMessageBoxRequest& request) override;
    bool Prompt(const std::string& caption, const std::string& label, std::string& value) override;
    bool TextArea(const std::string& caption, const std::string& label, std::string& value) override;
    bool CheckList(TCheckListRequest& request) override;
    bool FileDialog(const TFileDialogRequest& request, std::vector<std::string>& paths) override;

    TWidgetId CreateWidget(const std::string& kind, TWidgetId parent) override;
    void DestroyWidget(TWidgetId widget) override;
    bool SetProperty(TWidgetId widget, const std::string& name, const TWidgetValue& value) override;
    bool GetProperty(TWidgetId widget, const std::string& name, TWidgetValue& value) override;
    void SetEventHandler(TWidgetId widget, const std::string& event, TWidgetEventHandler handler) override;
    void SetMainForm(TWidgetId form) override;
    int32_t ShowModal(TWidgetId form) override;
    void EndModal(TWidgetId form, int32_t result) override;

    TTimerId StartTimer(int32_t ms, std::function<void()> handler) override;
    void StopTimer(TTimerId timer) override;
    bool ProcessEvents() override;

private:
    QWidget* Find(TWidgetId widget) const;
    // The owner of dialogs: the main form when there is one.
    QWidget* Owner() const;

    TWidgetId m_NextId = 1;
    std::map<TWidgetId, QPointer<QWidget>> m_Widgets;
    TTimerId m_NextTimer = 1;
    std::map<TTimerId, QPointer<QTimer>> m_Timers;
    QPointer<QWidget> m_MainForm;
};

// The standard dialogs, built by qt_forms.cpp. Owner may be null.
int32_t ShowMessageBox(QWidget* owner, const TMessageBoxRequest& request);
bool ShowPromptForm(QWidget* owner, const std::string& caption, const std::string& label, std::string& value);
bool ShowTextAreaForm(QWidget* owner, const std::string& caption, const std::string& label, std::string& value);
bool ShowCheckListForm(QWidget* owner, TCheckListRequest& request);
bool ShowFileDialog(QWidget* owner, const TFileDialogRequest& request, std::vector<std::string>& paths);
