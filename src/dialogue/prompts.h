// Every question the program asks the user goes through Prompts: message boxes, input boxes, the
// file dialog, the folder picker and the range prompt. The window supplies a Qt implementation;
// tests supply a scripted one and read exactly what a user would have seen.
#pragma once

#include <optional>
#include <string>

#include "host/contract/host.h"

namespace dialogue {

// Message box styles, combinable: buttons plus icon.
inline constexpr int kOkOnly = 0;
inline constexpr int kYesNo = 4;
inline constexpr int kExclamation = 48;

enum class Answer { Ok, Yes, No };

class Prompts {
public:
    virtual ~Prompts() = default;

    // The caption of every box that names none of its own; set at start-up.
    void SetShortTitle(std::string title) { m_shortTitle = std::move(title); }
    const std::string& ShortTitle() const { return m_shortTitle; }
    // The title a box shows: the given one, or the short title when none is given.
    std::string TitleFor(const std::string& title) const { return title.empty() ? m_shortTitle : title; }

    // Lines are separated as given ("\r\n" or a lone "\r"). An empty title means the short title.
    virtual Answer MessageBox(const std::string& text, int style, const std::string& title = {}) = 0;
    // The typed answer; empty when cancelled.
    virtual std::string InputBox(const std::string& prompt, const std::string& title,
                                 const std::string& defaultAnswer) = 0;
    // An open-file dialog for one or more files, existing or typed. Answers empty when cancelled,
    // the full path for one file, or the folder followed by the names, each part separated by
    // '\0'. Throws host::Failure(errors::kTooManyFiles) when that answer has bufferSize
    // characters or more.
    virtual std::string OpenFileNames(const std::string& title, const std::string& filter, int bufferSize) = 0;
    // A folder picker that starts at startFolder (when it exists); empty when cancelled.
    virtual std::string BrowseForFolder(const std::string& title, const std::string& startFolder) = 0;
    // The host's window: the user highlights a block of cells of the instance's workbooks.
    virtual std::optional<host::Range> HighlightRange(host::Application& app, const std::string& prompt) = 0;

private:
    std::string m_shortTitle = "Quorvane";
};

}  // namespace dialogue
