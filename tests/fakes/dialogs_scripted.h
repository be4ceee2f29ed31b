// dialogs_scripted.h - TDialogs that answers from a prepared queue and records every question, for tests.
//
// Every dialog, whatever its kind, takes the next answer of one queue:
//   a text      confirms an input dialog with that text; a message box chooses the button with that caption or
//               code (see MessageAnswerResult), or is closed without a choice when it has no such button;
//   Keep()      confirms an input dialog leaving its initial text, or chooses a message box's default button;
//   a cancel    (std::nullopt) cancels an input dialog or closes a message box without a choice.
// A check list reads a text answer as the ticked items' indexes separated by commas, optionally followed by "@"
// and the index of the item selected at closing ("0,2@1"; "" ticks none); Keep() confirms the ticks unchanged.
// A file dialog reads a text answer as the chosen path, several separated by "|"; Keep() chooses the preset name
// (a cancel when there is none).
// An empty queue answers every dialog with a cancel.
#pragma once

#include "platform/dialogs.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

class TScriptedDialogs : public TDialogs
{
public:
    enum TQueryKind { qkInput, qkTextArea, qkMessage, qkCheckList, qkFile };

    // One question as the caller put it; style only for message boxes, and there the file dialog's kind. A check
    // list's items are its initial text, one line each ("[x] " or "[ ] " before each), the selected index its
    // style; a file dialog's preset name is its initial text, the title its caption.
    struct TQuery {
        std::string caption;
        std::string prompt;
        std::string initial;
        TQueryKind kind = qkInput;
        int32_t style = 0;
    };

    // Queues the next answer: a text, or std::nullopt for a cancel.
    void PushAnswer(std::optional<std::string> answer) { m_Answers.push_back({false, std::move(answer)}); }
    // Queues an answer that confirms without editing (the default button of a message box).
    void PushKeep() { m_Answers.push_back({true, std::nullopt}); }

    const std::vector<TQuery>& Queries() const { return m_Queries; }
    size_t PendingAnswers() const { return m_Answers.size(); }

    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
    bool TextArea(const std::string& caption, const std::string& prompt, std::string& value) override;
    int32_t MessageBox(const std::string& caption, const std::string& text, int32_t style) override;
    bool CheckList(const std::string& caption, const std::string& label, const std::vector<std::string>& items,
                   std::vector<bool>& checked, int32_t& index) override;
    bool FileDialog(TFileDialogKind kind, const std::string& title, const std::string& file_name,
                    std::vector<std::string>& paths) override;

private:
    struct TAnswer {
        bool keep = false;
        std::optional<std::string> text;
    };

    TAnswer NextAnswer();
    bool Edit(TQueryKind kind, const std::string& caption, const std::string& prompt, std::string& value);

    std::deque<TAnswer> m_Answers;
    std::vector<TQuery> m_Queries;
};
