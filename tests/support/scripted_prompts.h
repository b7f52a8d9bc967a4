// Prompts for tests: records every box as the user would see it and answers from scripts.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "dialogue/prompts.h"
#include "host/contract/failure.h"

namespace testing_support {

struct ShownBox {
    std::string kind;   // "message", "input", "files", "folder", "range"
    std::string text;   // message or prompt text
    int style = 0;      // message boxes
    std::string title;  // as shown: the short title when none was given
    std::string defaultAnswer;
};

class ScriptedPrompts : public dialogue::Prompts {
public:
    // Answers in the order asked. Unscripted: OK boxes answer Ok, Yes/No boxes answer No, input
    // boxes, dialogs and pickers are cancelled, range prompts answer none.
    void QueueAnswer(dialogue::Answer answer) { m_answers.push_back(answer); }
    void QueueInput(std::string text) { m_inputs.push_back(std::move(text)); }
    void QueueFiles(std::variant<std::string, host::Failure> result) { m_files.push_back(std::move(result)); }
    void QueueFolder(std::string folder) { m_folders.push_back(std::move(folder)); }
    void QueueRange(std::function<std::optional<host::Range>(host::Application&)> answer) {
        m_ranges.push_back(std::move(answer));
    }
    // Called whenever a box is shown, after it is recorded (to act "while the box is open").
    void OnShow(std::function<void(const ShownBox&)> hook) { m_onShow = std::move(hook); }

    const std::vector<ShownBox>& Shown() const { return m_shown; }
    std::vector<std::string> MessageTexts() const;
    void ClearShown() { m_shown.clear(); }

    dialogue::Answer MessageBox(const std::string& text, int style, const std::string& title) override;
    std::string InputBox(const std::string& prompt, const std::string& title,
                         const std::string& defaultAnswer) override;
    std::string OpenFileNames(const std::string& title, const std::string& filter, int bufferSize) override;
    std::string BrowseForFolder(const std::string& title, const std::string& startFolder) override;
    std::optional<host::Range> HighlightRange(host::Application& app, const std::string& prompt) override;

private:
    void Record(ShownBox box);

    std::deque<dialogue::Answer> m_answers;
    std::deque<std::string> m_inputs;
    std::deque<std::variant<std::string, host::Failure>> m_files;
    std::deque<std::string> m_folders;
    std::deque<std::function<std::optional<host::Range>(host::Application&)>> m_ranges;
    std::function<void(const ShownBox&)> m_onShow;
    std::vector<ShownBox> m_shown;
};

}  // namespace testing_support
