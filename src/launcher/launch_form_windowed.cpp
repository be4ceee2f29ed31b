// launch_form_windowed.cpp - the "転送中" window through the window backend.
#include "launcher/launch_form.h"

#include <chrono>
#include <thread>

namespace {

constexpr char kCaption[] = "転送中";
constexpr char kFontName[] = "ＭＳ Ｐゴシック";
constexpr int64_t kFontHeight = -12;
constexpr int64_t kLeft = 203;
constexpr int64_t kTop = 753;
constexpr int64_t kWidth = 186;
constexpr int64_t kHeight = 154;
constexpr int64_t kLabelLeft = 56;
constexpr int64_t kLabelTop = 16;
constexpr int32_t kTimerInterval = 1000;  // ms
// How long the message loop rests between two turns of the pump when nothing is pending.
constexpr auto kPumpRest = std::chrono::milliseconds(10);

}  // namespace

const std::string& LaunchFormCaption()
{
    static const std::string caption = kCaption;
    return caption;
}

TWindowedLaunchForm::TWindowedLaunchForm(TWidgetBackend& backend) : m_Backend(backend) {}

TWindowedLaunchForm::~TWindowedLaunchForm()
{
    if (m_Timer != 0)
        m_Backend.StopTimer(m_Timer);
    if (m_Form != 0)
        m_Backend.DestroyWidget(m_Form);
}

void TWindowedLaunchForm::Created()
{
    m_Form = m_Backend.CreateWidget("Form", 0);
    if (m_Form == 0) {
        m_Closed = true;  // nothing to show: the program ends after the launch, as without a window
        return;
    }
    m_Backend.SetProperty(m_Form, "Caption", std::string(kCaption));
    m_Backend.SetProperty(m_Form, "FontName", std::string(kFontName));
    m_Backend.SetProperty(m_Form, "FontHeight", kFontHeight);
    m_Backend.SetProperty(m_Form, "Left", kLeft);
    m_Backend.SetProperty(m_Form, "Top", kTop);
    m_Backend.SetProperty(m_Form, "Width", kWidth);
    m_Backend.SetProperty(m_Form, "Height", kHeight);
    m_Label = m_Backend.CreateWidget("Label", m_Form);
    if (m_Label != 0) {
        m_Backend.SetProperty(m_Label, "Left", kLabelLeft);
        m_Backend.SetProperty(m_Label, "Top", kLabelTop);
        m_Backend.SetProperty(m_Label, "Caption", std::string(kCaption));
    }
    // The user closing the window ends the program like the timer does.
    m_Backend.SetEventHandler(m_Form, "Close", [this](const TWidgetEvent&) { m_Closed = m_IsMainForm; });
    m_Timer = m_Backend.StartTimer(kTimerInterval, [this] { CloseRequested(); });
}

void TWindowedLaunchForm::CloseRequested()
{
    if (m_Form == 0)
        return;
    if (m_IsMainForm)
        m_Closed = true;
    else
        m_Backend.SetProperty(m_Form, "Visible", false);
}

int TWindowedLaunchForm::RunUntilClosed()
{
    if (m_Form != 0 && !m_Closed) {
        m_IsMainForm = true;
        m_Backend.SetProperty(m_Form, "Visible", true);
        while (!m_Closed && m_Backend.ProcessEvents())
            std::this_thread::sleep_for(kPumpRest);
    }
    if (m_Timer != 0) {
        m_Backend.StopTimer(m_Timer);
        m_Timer = 0;
    }
    if (m_Form != 0) {
        m_Backend.SetEventHandler(m_Form, "Close", nullptr);
        m_Backend.DestroyWidget(m_Form);
        m_Form = 0;
        m_Label = 0;
    }
    m_Backend.ProcessEvents();  // the window goes from the screen before the program ends
    return 0;
}
