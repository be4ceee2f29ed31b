// launch_form.h - the "転送中" window that stands on screen while lofter works.
//
// The window's life, in order: it is created (hidden, its 1000 ms timer counting from here); the launch runs inside
// its creation; the launch's close request only hides it, because it is not yet the application's main window;
// then it is shown, the message loop runs, and the timer's close request ends the program, at most about a second
// after the launch (at once when the launch took longer than that).
//
// Until the GUI layer brings a real window, THeadlessLaunchForm keeps that order with no window at all: nothing is
// shown and the program ends as soon as the launch is done.
#pragma once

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
