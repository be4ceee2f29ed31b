// launch_form_windowed.cpp - the "転送中" window through the window backend.
#include "launcher/launch_form.h"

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
constexpr int64_t kTimerInterval = 1000;  // ms
// The longest the message loop waits for an event before it looks again.
constexpr int32_t kPumpWait = 10;  // ms

}  // namespace

const std::string& LaunchFormCaption()
{
    static const std::string caption = kCaption;
    return caption;
}

TWindowedLaunchForm::TWindowedLaunchForm(TWidgetLoader& loader) : m_Backend(*loader.Backend()), m_Loader(loader) {}

TWindowedLaunchForm::~TWindowedLaunchForm()
{
    Close();
}

void TWindowedLaunchForm::Created()
{
    m_Form = m_Backend.Create("TForm", 0);
    if (m_Form == 0) {
        m_Closed = true;  // nothing to show: the program ends after the launch, as without a window
        return;
    }
    m_Listener = m_Loader.Listen(
        [this](TWidgetEvent& event) {
            if (event.Object == m_Timer && event.Name == "OnTimer")
                CloseRequested();
            else if (event.Object == m_Form && event.Name == "OnClose")
                m_Closed = m_IsMainForm;  // the user closing the window ends the program like the timer does
            return TWidgetFlow::kContinue;
        },
        [this](TWidgetHandle handle) {
            if (handle == m_Form)
                m_Form = m_Label = m_Timer = 0;
        });
    m_Backend.Set(m_Form, "Caption", std::string(kCaption));
    TWidgetValue font;
    if (m_Backend.Get(m_Form, "Font", font) == TWidgetStatus::kOk) {
        TWidgetHandle face = std::get<TWidgetObject>(font).Handle;
        m_Backend.Set(face, "Name", std::string(kFontName));
        m_Backend.Set(face, "Height", kFontHeight);
    }
    m_Backend.Set(m_Form, "Left", kLeft);
    m_Backend.Set(m_Form, "Top", kTop);
    m_Backend.Set(m_Form, "Width", kWidth);
    m_Backend.Set(m_Form, "Height", kHeight);
    m_Label = m_Backend.Create("TLabel", m_Form);
    if (m_Label != 0) {
        m_Backend.Set(m_Label, "Parent", TWidgetObject{m_Form});
        m_Backend.Set(m_Label, "Left", kLabelLeft);
        m_Backend.Set(m_Label, "Top", kLabelTop);
        m_Backend.Set(m_Label, "Caption", std::string(kCaption));
    }
    m_Backend.Connect(m_Form, "OnClose", true);
    m_Timer = m_Backend.Create("TTimer", m_Form);
    if (m_Timer != 0) {
        m_Backend.Set(m_Timer, "Interval", kTimerInterval);
        m_Backend.Connect(m_Timer, "OnTimer", true);
    }
}

void TWindowedLaunchForm::CloseRequested()
{
    if (m_Form == 0)
        return;
    if (m_IsMainForm)
        m_Closed = true;
    else
        m_Backend.Set(m_Form, "Visible", false);
}

int TWindowedLaunchForm::RunUntilClosed()
{
    if (m_Form != 0 && !m_Closed) {
        m_IsMainForm = true;
        m_Backend.Set(m_Form, "Visible", true);
        while (!m_Closed && m_Form != 0 && m_Backend.ProcessEvents(kPumpWait)) {
        }
    }
    Close();
    m_Backend.ProcessEvents(0);  // the window goes from the screen before the program ends
    return 0;
}

void TWindowedLaunchForm::Close()
{
    if (m_Form != 0)
        m_Backend.Destroy(m_Form);  // the label and the timer go with it
    m_Form = m_Label = m_Timer = 0;
    if (m_Listener != 0) {
        m_Loader.Unlisten(m_Listener);
        m_Listener = 0;
    }
}
