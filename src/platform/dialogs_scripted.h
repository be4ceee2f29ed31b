// dialogs_scripted.h - TDialogs that answers from a prepared queue, for tests.
#pragma once

#include "platform/dialogs.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

class TScriptedDialogs : public TDialogs
{
public:
    // One question as the caller put it.
    struct TQuery {
        std::string caption;
        std::string prompt;
        std::string initial;
    };

    // Queues the next answer: a text the user confirms, or std::nullopt for a cancel. An empty queue cancels.
    void PushAnswer(std::optional<std::string> answer) { m_Answers.push_back(std::move(answer)); }

    const std::vector<TQuery>& Queries() const { return m_Queries; }

    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;

private:
    std::deque<std::optional<std::string>> m_Answers;
    std::vector<TQuery> m_Queries;
};
