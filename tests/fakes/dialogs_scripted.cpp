// dialogs_scripted.cpp - TDialogs that answers from a prepared queue and records every question, for tests.
#include "fakes/dialogs_scripted.h"

#include <cstdlib>

TScriptedDialogs::TAnswer TScriptedDialogs::NextAnswer()
{
    // An empty queue yields a default answer, keep false and no text, which every dialog treats as
    // a cancel.
    if (m_Answers.empty())
        return {};
    TAnswer answer = std::move(m_Answers.front());
    m_Answers.pop_front();
    return answer;
}

bool TScriptedDialogs::Edit(TQueryKind kind, const std::string& caption, const std::string& prompt,
                            std::string& value)
{
    // The query is recorded with value as passed in, before any answer changes it, so Queries
    // shows the initial text.
    m_Queries.push_back({caption, prompt, value, kind, 0});
    TAnswer answer = NextAnswer();
    if (answer.keep)
        return true;
    // A cancel returns false and leaves value as it was.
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
    // Keep picks the result of the default button among the buttons the style defines.
    if (answer.keep)
        return MessageButtons(style)[MessageDefaultIndex(style)].result;
    if (answer.text) {
        // A text matching none of the style's buttons gives 0 and falls through to the close
        // result, as a cancel does.
        if (int32_t result = MessageAnswerResult(style, *answer.text))
            return result;
    }
    return MessageCloseResult(style);
}

bool TScriptedDialogs::CheckList(const std::string& caption, const std::string& label,
                                 const std::vector<std::string>& items, std::vector<bool>& checked, int32_t& index)
{
    std::string shown;
    for (size_t i = 0; i < items.size(); ++i)
        shown += (i < checked.size() && checked[i] ? "[x] " : "[ ] ") + items[i] + "\n";
    m_Queries.push_back({caption, label, shown, qkCheckList, index});
    TAnswer answer = NextAnswer();
    if (answer.keep)
        return true;
    if (!answer.text)
        return false;
    std::string ticks = *answer.text;
    // For "0,2@1" the index becomes 1 and the ticks are cut to "0,2"; without "@" index keeps its
    // value.
    if (size_t at = ticks.find('@'); at != std::string::npos) {
        index = std::atoi(ticks.c_str() + at + 1);
        ticks.erase(at);
    }
    // Every tick is cleared first, so "" unticks all and checked ends with one entry per item.
    checked.assign(items.size(), false);
    for (size_t at = 0; at < ticks.size();) {
        size_t comma = ticks.find(',', at);
        std::string word = ticks.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (!word.empty()) {
            // Empty words from doubled commas are skipped; an index at or past the item count,
            // including a negative one made huge by the cast, is ignored.
            size_t i = static_cast<size_t>(std::atoi(word.c_str()));
            if (i < checked.size())
                checked[i] = true;
        }
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    return true;
}

bool TScriptedDialogs::FileDialog(TFileDialogKind kind, const std::string& title, const std::string& file_name,
                                  std::vector<std::string>& paths)
{
    m_Queries.push_back({title, std::string(), file_name, qkFile, static_cast<int32_t>(kind)});
    paths.clear();
    TAnswer answer = NextAnswer();
    // Keep has no text, so with a preset name the dialog returns true with that one path, and
    // without one returns false like a cancel.
    if (answer.keep && !file_name.empty())
        paths.push_back(file_name);
    if (!answer.text)
        return !paths.empty();
    for (size_t at = 0;;) {
        size_t bar = answer.text->find('|', at);
        // "a|b" gives two paths; an empty text gives one empty path.
        paths.push_back(answer.text->substr(at, bar == std::string::npos ? std::string::npos : bar - at));
        if (bar == std::string::npos)
            break;
        at = bar + 1;
    }
    return true;
}
