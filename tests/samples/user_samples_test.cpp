// The samples a user works on: beside the program when the user may write the program folder, else
// the user's own copies under the data folder, made once. Program folders are made read-only by their
// permission bits, which hold for root too, so these cases run as root as well.
#include "samples/user_samples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "samples/sample_files.h"
#include "samples/scramble.h"
#include "support/file_size_limit.h"
#include "support/scripted_prompts.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using dialogue::kSettingSnapshot;
using testing_support::Names;
using testing_support::ReadFile;

// Sets an environment variable (or unsets it, for none) until the end of the scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<std::string>& value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        value ? setenv(name, value->c_str(), 1) : unsetenv(name);
    }
    ~ScopedVariable() { m_old ? setenv(m_name, m_old->c_str(), 1) : unsetenv(m_name); }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

std::vector<std::string> Sorted(std::vector<std::string> texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
}

bool OwnerMayWrite(const fs::path& path) {
    return (fs::status(path).permissions() & fs::perms::owner_write) != fs::perms::none;
}

// A program folder holding three installed samples, a hidden one among them, and a sub-folder; the
// user's data folder is a temporary one.
class UserSamples : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(installed / "Old");
        for (const char* name : {"Cut list.xlsx", "Weights.xlsx", ".hidden.xlsx"}) {
            std::ofstream(installed / name) << "installed " << name;
        }
        std::ofstream(installed / "Old" / "inside a sub-folder.xlsx") << "old";
    }

    // As a package installs it: nothing in it is the user's to write.
    void MakeProgramFolderReadOnly() {
        for (const auto& entry : fs::directory_iterator(installed)) {
            if (entry.is_regular_file()) {
                fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::remove);
            }
        }
        for (const fs::path& folder : {installed, fs::path(programFolder)}) {
            fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
        }
    }

    std::vector<std::string> Recorded() const {
        std::vector<std::string> paths;
        std::string text = samples::Unscramble(settings.Read(kSettingSnapshot, ""));
        for (size_t start = 0, bar = 0; bar != std::string::npos; start = bar + 1) {
            bar = text.find('|', start);
            paths.push_back(text.substr(start, bar - start));
        }
        return Sorted(paths);
    }

    std::vector<std::string> InFolder(const fs::path& folder) const {
        return Sorted({(folder / ".hidden.xlsx").string(), (folder / "Cut list.xlsx").string(),
                       (folder / "Weights.xlsx").string()});
    }

    void Load(std::vector<std::string>& opened) {
        samples::LoadSamples(list, prompts, settings, programFolder,
                             [&](const std::string& folder) { opened.push_back(folder); });
    }

    testing_support::TempFolder programTree;
    testing_support::TempFolder dataTree;
    std::string programFolder = programTree.Path();
    fs::path installed = fs::path(programFolder) / "Samples";
    fs::path dataHome = fs::path(dataTree.Path()) / "data";
    fs::path copies = dataHome / "Quorvane" / "Samples";
    ScopedVariable dataVariable{"XDG_DATA_HOME", dataHome.string()};
    dialogue::MemorySettings settings;
    testing_support::ScriptedPrompts prompts;
    filelist::VectorFileList list;
};

TEST_F(UserSamples, AProgramFolderTheUserMayWriteKeepsTheSamplesBesideIt) {
    samples::RecordSamplesAtStartup(programFolder, settings);
    EXPECT_EQ(Recorded(), InFolder(installed));
    EXPECT_FALSE(fs::exists(dataHome)) << "no copies made";

    std::vector<std::string> opened;
    prompts.QueueAnswer(dialogue::Answer::Yes);
    Load(opened);
    EXPECT_EQ(Sorted(list.rows), InFolder(installed));
    EXPECT_EQ(opened, std::vector<std::string>{installed.string() + "/"});
}

TEST_F(UserSamples, AReadOnlyProgramFolderWorksOnTheUsersCopies) {
    MakeProgramFolderReadOnly();
    EXPECT_FALSE(samples::IsUsersToWrite(programFolder));

    samples::RecordSamplesAtStartup(programFolder, settings);

    EXPECT_EQ(Recorded(), InFolder(copies));
    EXPECT_EQ(Names(copies), (std::set<std::string>{".hidden.xlsx", "Cut list.xlsx", "Weights.xlsx"}))
        << "files only, as the record lists them";
    for (const std::string& name : Names(copies)) {
        EXPECT_EQ(ReadFile(copies / name), ReadFile(installed / name)) << name;
        EXPECT_TRUE(OwnerMayWrite(copies / name)) << name << ": converting a sample changes it in place";
    }
    EXPECT_EQ(Names(copies.parent_path()), std::set<std::string>{"Samples"}) << "nothing left of the copying";

    std::vector<std::string> opened;
    prompts.QueueAnswer(dialogue::Answer::Yes);
    Load(opened);
    EXPECT_EQ(Sorted(list.rows), InFolder(copies));
    EXPECT_EQ(opened, std::vector<std::string>{copies.string() + "/"});
}

// Whatever is in the user's folder is the user's: a converted copy, a deleted one, and a copies folder
// made before this program version; a new record never puts the installed samples back over them.
TEST_F(UserSamples, CopiesAreMadeOnceAndNeverReplaced) {
    MakeProgramFolderReadOnly();
    samples::RecordSamplesAtStartup(programFolder, settings);
    std::ofstream(copies / "Cut list.xlsx", std::ios::trunc) << "converted by the user";
    fs::remove(copies / "Weights.xlsx");

    settings.values[kSettingSnapshot] = "";  // the record is taken again only when it is empty
    samples::RecordSamplesAtStartup(programFolder, settings);

    EXPECT_EQ(ReadFile(copies / "Cut list.xlsx"), "converted by the user");
    EXPECT_FALSE(fs::exists(copies / "Weights.xlsx"));
    EXPECT_EQ(Recorded(), Sorted({(copies / ".hidden.xlsx").string(), (copies / "Cut list.xlsx").string()}));

    // An empty folder of the user's counts as theirs too.
    fs::remove_all(copies);
    fs::create_directories(copies);
    samples::MakeUserCopiesOnce(installed.string(), copies.string());
    EXPECT_TRUE(fs::is_empty(copies));
}

TEST_F(UserSamples, ALinkWhereTheCopiesGoIsNotWrittenThrough) {
    fs::path elsewhere = fs::path(dataTree.Path()) / "elsewhere";
    fs::create_directories(copies.parent_path());
    fs::create_symlink(elsewhere, copies);
    samples::MakeUserCopiesOnce(installed.string(), copies.string());
    EXPECT_FALSE(fs::exists(elsewhere));
}

TEST_F(UserSamples, NoInstalledSamplesMakeNoCopiesFolder) {
    for (const auto& entry : fs::directory_iterator(installed)) {
        fs::remove_all(entry.path());
    }
    samples::MakeUserCopiesOnce(installed.string(), copies.string());
    samples::MakeUserCopiesOnce((fs::path(programFolder) / "missing").string(), copies.string());
    EXPECT_FALSE(fs::exists(dataHome)) << "a later start with samples installed makes them";
}

TEST_F(UserSamples, TheCopiesGoIntoTheDataFolderAsTheXdgRuleSays) {
    struct Case {
        std::optional<std::string> dataHome;
        std::optional<std::string> home;
        std::string copies;
    };
    const Case cases[] = {
        {"/srv/data", "/home/ann", "/srv/data/Quorvane/Samples"},
        {std::nullopt, "/home/ann", "/home/ann/.local/share/Quorvane/Samples"},
        {"", "/home/ann", "/home/ann/.local/share/Quorvane/Samples"},
        {"relative/data", "/home/ann", "/home/ann/.local/share/Quorvane/Samples"},
        {"/srv/Προγράμματα δεδομένα", "/home/ann", "/srv/Προγράμματα δεδομένα/Quorvane/Samples"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataHome.value_or("(unset)"));
        ScopedVariable data("XDG_DATA_HOME", c.dataHome);
        ScopedVariable home("HOME", c.home);
        EXPECT_EQ(samples::UserCopiesFolder(), c.copies);
    }
}

// The copies cannot be made: the data folder's place is taken by a file, or the disk takes no more
// (a file size limit, which holds root too). Start-up reports it naming the folder and goes on, and
// nothing is left behind.
TEST_F(UserSamples, CopiesThatCannotBeMadeAreReportedAndLeaveNothing) {
    MakeProgramFolderReadOnly();
    fs::create_directories(dataHome);
    std::ofstream(dataHome / "Quorvane") << "a file, not a folder";
    dialogue::ReportingProcedure formLoad(prompts, dialogue::kContextFormLoad);
    samples::RecordSamplesAtStartup(programFolder, settings, formLoad, 116);
    ASSERT_EQ(prompts.MessageTexts().size(), 2u) << "both checks take the list and fail";
    EXPECT_NE(prompts.MessageTexts()[0].find("The sample files could not be copied into \"" + copies.string() + "\""),
              std::string::npos)
        << prompts.MessageTexts()[0];
    EXPECT_EQ(settings.Read(kSettingSnapshot, ""), "");

    fs::remove(dataHome / "Quorvane");
    std::optional<host::Failure> failure;
    {
        testing_support::ScopedFileSizeLimit limit(4);
        ASSERT_TRUE(limit.Applied());
        try {
            samples::MakeUserCopiesOnce(installed.string(), copies.string());
        } catch (const host::Failure& caught) {
            failure = caught;
        }
    }
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->Description().find(copies.string()), std::string::npos) << failure->Description();
    EXPECT_TRUE(fs::is_empty(copies.parent_path())) << "no half-made copies";

    samples::MakeUserCopiesOnce(installed.string(), copies.string());
    EXPECT_EQ(Names(copies).size(), 3u) << "the next start makes them";
}

}  // namespace
