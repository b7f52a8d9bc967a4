// The program as `cmake --install` delivers it, installed once (the delivery_install fixture) under a
// prefix whose name holds a blank: one folder with the programs and everything the window finds beside
// itself, links to them in bin/, and the desktop entry and icons of the application menu.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/cursor_file.h"
#include "app/form1.h"
#include "app/ini_settings.h"
#include "samples/scramble.h"
#include "support/scripted_prompts.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Names;
using testing_support::ReadFile;

const fs::path kPrefix = QUORVANE_TEST_INSTALL_PREFIX;
const fs::path kProgramFolder = kPrefix / QUORVANE_PROGRAM_INSTALL_DIR;
const fs::path kBin = kPrefix / QUORVANE_INSTALL_BINDIR;
const fs::path kShare = kPrefix / QUORVANE_INSTALL_DATADIR;
const fs::path kSource = QUORVANE_SOURCE_DIR;

bool SameBytes(const fs::path& a, const fs::path& b) {
    return fs::is_regular_file(a) && fs::is_regular_file(b) && ReadFile(a) == ReadFile(b);
}

// The samples' full paths, sorted, in the Samples folder of folder (a program folder as the program
// sees it, or the user's copies' product folder).
std::vector<std::string> SamplePaths(const fs::path& folder) {
    std::vector<std::string> paths;
    for (const std::string& name : Names(kSource / "Samples")) {
        paths.push_back((folder / "Samples" / name).string());
    }
    return paths;
}

std::vector<std::string> SortedSplit(const std::string& text) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, '|');) {
        parts.push_back(part);
    }
    std::sort(parts.begin(), parts.end());
    return parts;
}

TEST(InstalledFolder, HoldsTheProgramsAndWhatTheWindowFindsBesideItself) {
    EXPECT_EQ(Names(kProgramFolder), (std::set<std::string>{"quorvane", "quorvane-convert", "HAND-M.CUR", "drag.ico",
                                                            "quorvane.png", "Samples"}));
    for (const char* program : {"quorvane", "quorvane-convert"}) {
        fs::path path = kProgramFolder / program;
        EXPECT_TRUE(fs::is_regular_file(path)) << program;
        EXPECT_NE(fs::status(path).permissions() & fs::perms::owner_exec, fs::perms::none) << program;
    }
    fs::path pictures = kSource / "src/app/resources";
    EXPECT_TRUE(SameBytes(kProgramFolder / "HAND-M.CUR", pictures / "HAND-M.CUR"));
    EXPECT_TRUE(SameBytes(kProgramFolder / "drag.ico", pictures / "drag.ico"));
    EXPECT_TRUE(SameBytes(kProgramFolder / "quorvane.png", pictures / "quorvane-32.png"));

    EXPECT_EQ(Names(kProgramFolder / "Samples"), Names(kSource / "Samples"));
    for (const std::string& name : Names(kSource / "Samples")) {
        fs::path sample = kProgramFolder / "Samples" / name;
        EXPECT_TRUE(SameBytes(sample, kSource / "Samples" / name)) << name;
        EXPECT_NE(fs::status(sample).permissions() & fs::perms::owner_write, fs::perms::none)
            << name << ": converting a sample changes it in place";
    }
}

TEST(InstalledFolder, BinHoldsRelativeLinksToThePrograms) {
    for (const char* program : {"quorvane", "quorvane-convert"}) {
        fs::path link = kBin / program;
        ASSERT_TRUE(fs::is_symlink(link)) << program;
        EXPECT_TRUE(fs::read_symlink(link).is_relative()) << fs::read_symlink(link);
        EXPECT_EQ(fs::canonical(link), fs::canonical(kProgramFolder / program));
    }
}

TEST(InstalledFolder, ConvertAnswersItsVersionThroughItsLink) {
    QProcess convert;
    convert.start(QString::fromStdString((kBin / "quorvane-convert").string()), {"--version"});
    ASSERT_TRUE(convert.waitForFinished(30000)) << convert.errorString().toStdString();
    EXPECT_EQ(convert.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(convert.exitCode(), 0);
    EXPECT_EQ(convert.readAllStandardOutput().toStdString(), "quorvane-convert (Quorvane) " QUORVANE_VERSION "\n");
}

// The window, given the installed folder as its own, starts without a fault, points with the hand and
// loads the installed samples.
TEST(InstalledFolder, TheWindowFindsItsPicturesAndSamplesThere) {
    testing_support::ScriptedPrompts prompts;
    dialogue::MemorySettings settings;
    app::Form1Parts parts;
    parts.prompts = &prompts;
    parts.settings = &settings;
    parts.programFolder = QString::fromStdString(kProgramFolder.string());
    parts.homePageDraw = [] { return 1; };
    parts.openUrl = [](const QUrl&) {};
    app::Form1 form(parts);
    ASSERT_TRUE(form.Form_Load());
    EXPECT_TRUE(prompts.Shown().empty()) << prompts.Shown()[0].text;

    form.PushButton_MouseMove();
    EXPECT_EQ(form.cursor().shape(), Qt::BitmapCursor) << "HAND-M.CUR";
    EXPECT_TRUE(app::LoadCursorFile(QString::fromStdString((kProgramFolder / "drag.ico").string())).has_value());

    form.PushButton4_Click();
    std::vector<std::string> rows;
    for (int32_t i = 1; i <= form.FileList()->Count(); ++i) {
        rows.push_back(form.FileList()->Text(i));
    }
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, SamplePaths(kProgramFolder));
}

// Starts the real window program with a fresh home, config and data folder in home (offscreen, with
// no browser to open the home page with) and answers its first-start record, unscrambled and sorted,
// once it appears.
std::vector<std::string> FirstStartRecord(const fs::path& program, const QTemporaryDir& home) {
    QDir(home.path()).mkpath(".config");
    QDir(home.path()).mkpath("no-programs");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("HOME", home.path());
    environment.insert("XDG_CONFIG_HOME", home.filePath(".config"));
    environment.insert("XDG_DATA_HOME", home.filePath(".local/share"));
    // The home page is opened in one start out of a hundred: leave no browser to open it with.
    environment.insert("PATH", home.filePath("no-programs"));

    QProcess window;
    window.setProcessEnvironment(environment);
    window.start(QString::fromStdString(program.string()), {});
    if (!window.waitForStarted(30000)) {
        ADD_FAILURE() << window.errorString().toStdString();
        return {};
    }
    app::IniSettings stored(home.filePath(".config/Brindlecote.conf"));
    std::string snapshot;
    for (QDeadlineTimer deadline(30000); snapshot.empty() && !deadline.hasExpired();) {
        if (window.state() != QProcess::Running) {
            ADD_FAILURE() << "the window ended: " << window.readAllStandardError().toStdString();
            return {};
        }
        QThread::msleep(50);
        snapshot = stored.Read(dialogue::kSettingSnapshot, "");
    }
    window.kill();
    window.waitForFinished(30000);
    EXPECT_FALSE(snapshot.empty()) << "no first-start record after 30 s";
    return SortedSplit(samples::Unscramble(snapshot));
}

// The real program started through bin/quorvane records its first start in a fresh config folder:
// the samples beside the program itself, not beside the link.
TEST(InstalledProgram, FirstStartThroughTheLinkRecordsTheInstalledSamples) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    EXPECT_EQ(FirstStartRecord(kBin / "quorvane", home), SamplePaths(fs::canonical(kProgramFolder)));
    EXPECT_FALSE(fs::exists(home.filePath(".local/share/Quorvane").toStdString())) << "no copies made";
}

// Installed for all users, the program folder is not the user's to write: the first start makes the
// user's own copies of the samples in the data folder and records those, and they convert.
TEST(InstalledProgram, AProgramFolderTheUserMayNotWriteGivesTheUserCopiesThatConvert) {
    QTemporaryDir system;
    QTemporaryDir home;
    ASSERT_TRUE(system.isValid() && home.isValid());
    fs::path programFolder = fs::path(system.path().toStdString()) / "quorvane";
    fs::copy(kProgramFolder, programFolder, fs::copy_options::recursive);
    fs::permissions(programFolder, fs::perms::owner_write, fs::perm_options::remove);

    std::vector<std::string> record = FirstStartRecord(programFolder / "quorvane", home);
    fs::permissions(programFolder, fs::perms::owner_write, fs::perm_options::add);

    fs::path copies = fs::path(home.path().toStdString()) / ".local/share/Quorvane/Samples";
    EXPECT_EQ(record, SamplePaths(copies.parent_path()));
    for (const std::string& name : Names(kSource / "Samples")) {
        EXPECT_TRUE(SameBytes(copies / name, kSource / "Samples" / name)) << name;
    }
    QProcess convert;
    convert.start(
        QString::fromStdString((kBin / "quorvane-convert").string()),
        {"-c", "Inch To Centimeter", "-q", QString::fromStdString((copies / "Cut list in inches.xlsx").string())});
    ASSERT_TRUE(convert.waitForFinished(30000));
    EXPECT_EQ(convert.exitCode(), 0) << convert.readAllStandardError().toStdString();
    EXPECT_FALSE(SameBytes(copies / "Cut list in inches.xlsx", kSource / "Samples/Cut list in inches.xlsx"));
}

// Desktop entry values are strings with backslash escapes; Exec holds one argument, maybe quoted.
std::string Unescaped(const std::string& value) {
    static const std::map<char, char> escapes = {{'s', ' '}, {'n', '\n'}, {'t', '\t'}, {'r', '\r'}, {'\\', '\\'}};
    std::string text;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size() && escapes.count(value[i + 1])) {
            text += escapes.at(value[++i]);
        } else {
            text += value[i];
        }
    }
    return text;
}

std::string ExecProgram(const std::string& exec) {
    if (exec.empty() || exec[0] != '"') {
        return exec;
    }
    std::string program;
    for (size_t i = 1; i < exec.size() && exec[i] != '"'; ++i) {
        program += exec[i] == '\\' ? exec[++i] : exec[i];
    }
    return program;
}

TEST(DesktopEntry, StartsTheInstalledProgramWithTheInstalledIcon) {
    std::ifstream entry(kShare / "applications/quorvane.desktop");
    ASSERT_TRUE(entry);
    std::map<std::string, std::string> values;
    std::string line;
    std::getline(entry, line);
    EXPECT_EQ(line, "[Desktop Entry]");
    while (std::getline(entry, line)) {
        size_t equals = line.find('=');
        ASSERT_NE(equals, std::string::npos) << line;
        values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    std::string program = (kProgramFolder / "quorvane").string();
    ASSERT_NE(program.find(' '), std::string::npos) << "the prefix is meant to hold a blank";
    EXPECT_EQ(ExecProgram(Unescaped(values["Exec"])), program);
    EXPECT_EQ(Unescaped(values["TryExec"]), program);
    EXPECT_EQ(values["Type"], "Application");
    EXPECT_EQ(values["Name"], "Quorvane");
    EXPECT_EQ(values["Icon"], "quorvane");
    fs::path pictures = kSource / "src/app/resources";
    EXPECT_TRUE(SameBytes(kShare / "icons/hicolor/32x32/apps/quorvane.png", pictures / "quorvane-32.png"));
    EXPECT_TRUE(SameBytes(kShare / "icons/hicolor/128x128/apps/quorvane.png", pictures / "quorvane-128.png"));
}

}  // namespace
