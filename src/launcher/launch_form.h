// launch_form.h - the "転送中" window that stands on screen while lofter works.
//
// The window's life, in order: it is created (hidden, its 1000 ms timer counting from here); the launch runs inside
// its creation; the launch's close request only hides it, because it is not yet the application's main window;
// then it is shown, the message loop runs, and the timer's close request ends the program, at most about a second
// after the launch (at once when the launch took longer than that).
//
// TWindowedLaunchForm is that window, made through the window backend when a display is there. Without one,
// THeadlessLaunchForm keeps the same order with no window at all: nothing is shown and the program ends as soon as
// the launch is done.
#pragma once

#include "platform/widgets.h"

#include <string>

class TLaunchForm
{
public:
    virtual ~TLaunchForm() = default;
    // The window exists and its timer runs; the launch follows.
    virtual void Created() = 0;
    // The launch asks to close: the window is hidden.
    virtual void CloseRequested() = 0;
    // Shows the window and runs the message loop until the timer closes it. Returns the program's exit status.
    virtual int RunUntilClosed() = 0;
};

class THeadlessLaunchForm : public TLaunchForm
{
public:
    void Created() override {}
    void CloseRequested() override {}
    int RunUntilClosed() override { return 0; }
};

// The window as designed: a 186 x 154 form at 203, 753 captioned "転送中", a label with the same text at 56, 16,
// and a 1000 ms timer whose every tick asks the form to close. A close request before the message loop runs only
// hides the form; once the loop runs, the first request closes it and ends the loop.
class TWindowedLaunchForm : public TLaunchForm
{
public:
    // The loader's backend is loaded already.
    explicit TWindowedLaunchForm(TWidgetLoader& loader);
    ~TWindowedLaunchForm() override;
    TWindowedLaunchForm(const TWindowedLaunchForm&) = delete;
    TWindowedLaunchForm& operator=(const TWindowedLaunchForm&) = delete;

    void Created() override;
    void CloseRequested() override;
    int RunUntilClosed() override;

    // The form and its label, 0 before Created and once the form has closed.
    TWidgetHandle Form() const { return m_Form; }
    TWidgetHandle Label() const { return m_Label; }

private:
    // Destroys the form (its label and timer with it) and stops listening.
    void Close();

    TWidgetBackend& m_Backend;
    TWidgetLoader& m_Loader;
    int m_Listener = 0;
    TWidgetHandle m_Form = 0;
    TWidgetHandle m_Label = 0;
    TWidgetHandle m_Timer = 0;
    bool m_IsMainForm = false;  // the message loop runs
    bool m_Closed = false;
};

// The form's caption and its label's text, UTF-8 as the window backend takes them.
const std::string& LaunchFormCaption();
