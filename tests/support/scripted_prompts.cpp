#include "support/scripted_prompts.h"

namespace testing_support {

void ScriptedPrompts::Record(ShownBox box) {
    m_shown.push_back(std::move(box));
    if (m_onShow) {
        m_onShow(m_shown.back());
    }
}

std::vector<std::string> ScriptedPrompts::MessageTexts() const {
    std::vector<std::string> texts;
    for (const ShownBox& box : m_shown) {
        if (box.kind == "message") {
            texts.push_back(box.text);
        }
    }
    return texts;
}

dialogue::Answer ScriptedPrompts::MessageBox(const std::string& text, int style, const std::string& title) {
    Record({"message", text, style, TitleFor(title), {}});
    bool yesNo = (style & 7) == dialogue::kYesNo;
    if (!m_answers.empty()) {
        dialogue::Answer answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    return yesNo ? dialogue::Answer::No : dialogue::Answer::Ok;
}

std::string ScriptedPrompts::InputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultAnswer) {
    Record({"input", prompt, 0, TitleFor(title), defaultAnswer});
    if (m_inputs.empty()) {
        return {};
    }
    std::string answer = std::move(m_inputs.front());
    m_inputs.pop_front();
    return answer;
}

std::string ScriptedPrompts::OpenFileNames(const std::string& title, const std::string& filter, int bufferSize) {
    Record({"files", title, bufferSize, TitleFor(title), filter});
    if (m_files.empty()) {
        return {};
    }
    auto result = std::move(m_files.front());
    m_files.pop_front();
    if (auto* failure = std::get_if<host::Failure>(&result)) {
        throw *failure;
    }
    return std::get<std::string>(result);
}

std::string ScriptedPrompts::BrowseForFolder(const std::string& title, const std::string& startFolder) {
    Record({"folder", title, 0, TitleFor(title), startFolder});
    if (m_folders.empty()) {
        return {};
    }
    std::string answer = std::move(m_folders.front());
    m_folders.pop_front();
    return answer;
}

std::optional<host::Range> ScriptedPrompts::HighlightRange(host::Application& app, const std::string& prompt) {
    Record({"range", prompt, 0, {}, {}});
    if (m_ranges.empty()) {
        return std::nullopt;
    }
    auto answer = std::move(m_ranges.front());
    m_ranges.pop_front();
    return answer ? answer(app) : std::nullopt;
}

}  // namespace testing_support
