// dialogs_scripted.cpp - TDialogs that answers from a prepared queue, for tests.
#include "platform/dialogs_scripted.h"

bool TScriptedDialogs::InputQuery(const std::string& caption, const std::string& prompt, std::string& value)
{
    m_Queries.push_back({caption, prompt, value});
    if (m_Answers.empty())
        return false;
    std::optional<std::string> answer = std::move(m_Answers.front());
    m_Answers.pop_front();
    if (!answer)
        return false;
    value = std::move(*answer);
    return true;
}
