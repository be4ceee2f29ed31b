// dialogs_scripted.cpp - TDialogs that answers from a prepared queue and records every question, for tests.
#include "fakes/dialogs_scripted.h"

TScriptedDialogs::TAnswer TScriptedDialogs::NextAnswer()
{
    if (m_Answers.empty())
        return {};
    TAnswer answer = std::move(m_Answers.front());
    m_Answers.pop_front();
    return answer;
}

bool TScriptedDialogs::Edit(TQueryKind kind, const std::string& caption, const std::string& prompt,
                            std::string& value)
{
    m_Queries.push_back({caption, prompt, value, kind, 0});
    TAnswer answer = NextAnswer();
    if (answer.keep)
        return true;
    if (!answer.text)
        return false;
    value = std::move(*answer.text);
    return true;
}

bool TScriptedDialogs::InputQuery(const std::string& caption, const std::string& prompt, std::string& value)
{
    return Edit(qkInput, caption, prompt, value);
}

bool TScriptedDialogs::TextArea(const std::string& caption, const std::string& prompt, std::string& value)
{
    return Edit(qkTextArea, caption, prompt, value);
}

int32_t TScriptedDialogs::MessageBox(const std::string& caption, const std::string& text, int32_t style)
{
    m_Queries.push_back({caption, text, std::string(), qkMessage, style});
    TAnswer answer = NextAnswer();
    if (answer.keep)
        return MessageButtons(style)[MessageDefaultIndex(style)].result;
    if (answer.text) {
        if (int32_t result = MessageAnswerResult(style, *answer.text))
            return result;
    }
    return MessageCloseResult(style);
}
