// The prompts a user sees: Qt message boxes, input boxes, the file dialog, the folder picker and the
// range prompt window, each owned by the main window.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "dialogue/prompts.h"

namespace app {

class QtPrompts : public dialogue::Prompts {
public:
    explicit QtPrompts(QWidget* owner = nullptr) : m_owner(owner) {}

    dialogue::Answer MessageBox(const std::string& text, int style, const std::string& title = {}) override;
    std::string InputBox(const std::string& prompt, const std::string& title,
                         const std::string& defaultAnswer) override;
    std::string OpenFileNames(const std::string& title, const std::string& filter, int bufferSize) override;
    std::string BrowseForFolder(const std::string& title, const std::string& startFolder) override;
    std::optional<host::Range> HighlightRange(host::Application& app, const std::string& prompt) override;

private:
    QPointer<QWidget> m_owner;
};

// Box texts break lines with "\r\n" or a lone "\r"; Qt wants "\n".
QString DisplayedText(const std::string& text);

// "Name (pattern)|pattern|Other|*.a;*.b|" as the dialog's name filters.
QStringList NameFilters(const std::string& filter);

// The answer of the file dialog for the chosen absolute paths: empty for none, the path for one, and
// for several the folder that holds them all followed by their paths relative to it, each part
// separated by '\0'. Throws host::Failure(errors::kTooManyFiles) when the answer has bufferSize
// characters or more.
std::string ChosenFilesAnswer(const QStringList& paths, int bufferSize);

}  // namespace app
