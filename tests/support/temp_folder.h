// A fresh folder under the system's temporary folder for a test's files, removed with everything
// in it when the test is done, so no test writes into the user's folders.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; }  // no trailing separator
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    // The names of the entries directly in it, sorted.
    std::vector<std::string> Files() const;

private:
    std::string m_path;
};

}  // namespace testing_support
