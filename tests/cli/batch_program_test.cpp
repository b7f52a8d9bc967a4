// quorvane-convert on batches as other tools hand them over: output folders, file lists, the
// extension patterns of -r, messages that name their file, and the closing line.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include <nlohmann/json.hpp>

#include "host/file_host/file_host.h"
#include "host/ods/ods_book_writer.h"
#include "host/xls/xls_book_writer.h"
#include "host/xlsx/xlsx_book_writer.h"
#include "support/program_runner.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::TempFolder;

host_contract::BookSpec Spec() {
    using namespace host_contract;
    return {{{"One", {Num(1, 1, 10), Txt(2, 2, "label")}}, {"Two", {Num(2, 2, 1)}}}, 0};
}

// One!A1 = 10 in the format the name's extension asks for (.xlsx when another).
std::string MakeBook(const TempFolder& folder, const std::string& name) {
    std::string path = folder / name;
    fs::create_directories(fs::path(path).parent_path());
    if (name.ends_with(".ods")) {
        testing_support::WriteZip(path, ods_test::BookParts(ods_test::FromSpec(Spec())));
    } else if (name.ends_with(".xls")) {
        xls_test::WriteBook(path, xls_test::FromSpec(Spec()));
    } else {
        testing_support::WriteZip(path, xlsx_test::BookParts(xlsx_test::FromSpec(Spec())));
    }
    return path;
}

double FirstCell(const std::string& path) {
    host::FileHost host;
    auto app = host.CreateObject();
    auto book = app->Workbooks().Open(path);
    double value = book->Worksheets()[0]->Cells(1, 1).Stored().number;
    app->Quit();
    return value;
}

// The regular files below folder, as paths relative to it, sorted.
std::vector<std::string> FilesUnder(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (it->is_regular_file()) {
            files.push_back(fs::path(it->path()).lexically_relative(folder).string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

TEST(BatchProgram, OutputFoldersAreMadeMirrorTheTreeAndNeverShareAPath) {
    struct Case {
        const char* what;
        std::vector<std::string> books;
        std::vector<std::string> arguments;  // relative to the test's folder
        int exit;
        std::vector<std::string> written;  // below out/
        const char* error;                 // a part of standard error
    };
    const Case cases[] = {
        {"missing folder and parents", {"a.xlsx"}, {"-o", "out/deep/er/", "a.xlsx"}, 0, {"deep/er/a.xlsx"}, ""},
        {"the tree below PATH",
         {"shipments/2024/a.xlsx", "shipments/2025/a.xlsx", "shipments/b.xlsx"},
         {"-r", "-o", "out", "shipments/"},
         0,
         {"shipments/2024/a.xlsx", "shipments/2025/a.xlsx", "shipments/b.xlsx"},
         ""},
        {"two files of one name",
         {"x/a.xlsx", "y/a.xlsx"},
         {"-o", "out", "x/a.xlsx", "y/a.xlsx"},
         2,
         {},
         "{}/y/a.xlsx: its copy and that of {}/x/a.xlsx would both be written to {}/out/a.xlsx\n"
         "quorvane-convert: nothing was converted"},
        {"two folders of one name",
         {"p/data/a.xlsx", "q/data/a.xlsx", "q/data/b.xlsx"},
         {"-r", "-o", "out", "p/data", "q/data"},
         2,
         {},
         "{}/q/data/a.xlsx: its copy and that of {}/p/data/a.xlsx would both be written to {}/out/data/a.xlsx\n"},
        {"a file named twice is no collision",
         {"a.xlsx"},
         {"-o", "out", "a.xlsx", "a.xlsx"},
         1,
         {"a.xlsx"},
         "{}/a.xlsx: '{}/out/a.xlsx' already exists; use --force"},
        {"a file in the way of the folder",
         {"a.xlsx", "out"},
         {"-o", "out/sub", "a.xlsx"},
         1,
         {},
         "{}/a.xlsx: the output folder {}/out/sub cannot be made"},
    };
    mode_t saved = umask(027);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        std::map<std::string, std::string> before;
        for (const std::string& name : c.books) {
            before[name] = ReadFile(MakeBook(folder, name));
        }
        std::vector<std::string> arguments{"-c", "0"};
        for (const std::string& argument : c.arguments) {
            arguments.push_back(argument.starts_with('-') ? argument : folder / argument);
        }
        testing_support::ProgramOutcome outcome = RunProgram(folder, arguments);
        EXPECT_EQ(outcome.exit, c.exit) << outcome.err;
        std::string error = c.error;
        for (size_t at; (at = error.find("{}")) != std::string::npos;) {
            error.replace(at, 2, folder.Path());
        }
        EXPECT_NE(outcome.err.find(error), std::string::npos) << outcome.err;
        if (fs::is_directory(folder / "out")) {
            EXPECT_EQ(FilesUnder(folder / "out"), c.written);
        } else {
            EXPECT_TRUE(c.written.empty());
        }
        for (const std::string& name : c.written) {
            EXPECT_EQ(FirstCell(folder / "out/" + name), 25.4) << name;
        }
        for (const auto& [name, bytes] : before) {
            EXPECT_EQ(ReadFile(folder / name), bytes) << name << " was changed";
        }
        if (c.written == std::vector<std::string>{"deep/er/a.xlsx"}) {
            for (const char* made : {"out", "out/deep", "out/deep/er"}) {
                struct stat info {};
                ASSERT_EQ(stat((folder / made).c_str(), &info), 0);
                EXPECT_EQ(info.st_mode & 07777, 0750u) << made;
            }
        }
    }
    umask(saved);
}

TEST(BatchProgram, EveryFailureLineStartsWithItsFile) {
    struct Case {
        const char* what;
        std::vector<std::string> books;
        std::vector<std::string> arguments;
        std::vector<std::string> failing;
    };
    const Case cases[] = {
        {"a missing sheet in three formats",
         {"a.xlsx", "b.ods", "c.xls"},
         {"-s", "Nope!A1", "a.xlsx", "b.ods", "c.xls"},
         {"a.xlsx", "b.ods", "c.xls"}},
        {"missing, no workbook, a folder without -r",
         {"a.xlsx"},
         {"gone.xlsx", "junk.xlsx", "dir", "a.xlsx"},
         {"gone.xlsx", "junk.xlsx", "dir"}},
        {"copies that exist already", {"a.xlsx", "out/a.xlsx"}, {"-o", "out", "a.xlsx"}, {"a.xlsx"}},
        {"an output folder that cannot be made",
         {"a.xlsx", "b.ods", "blocked"},
         {"-o", "blocked/x", "a.xlsx", "b.ods"},
         {"a.xlsx", "b.ods"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        for (const std::string& name : c.books) {
            MakeBook(folder, name);
        }
        testing_support::WriteFile(folder / "junk.xlsx", "no workbook");
        fs::create_directory(folder / "dir");
        std::vector<std::string> arguments{"-c", "0", "-j", "2"};
        for (const std::string& argument : c.arguments) {
            arguments.push_back(
                argument.starts_with('-') || argument.find('!') != std::string::npos ? argument : folder / argument);
        }
        testing_support::ProgramOutcome outcome = RunProgram(folder, arguments);
        EXPECT_EQ(outcome.exit, 1);
        std::vector<std::string> lines = Lines(outcome.err);
        ASSERT_EQ(lines.size(), c.failing.size()) << outcome.err;
        for (const std::string& name : c.failing) {
            std::string path = folder / name;
            size_t found = 0;
            for (const std::string& line : lines) {
                found += line.starts_with("quorvane-convert: " + path + ": ") ||
                         line.starts_with("quorvane-convert: \"" + path + "\" ") ||
                         line.starts_with("quorvane-convert: '" + path + "' ");
            }
            EXPECT_EQ(found, 1u) << name << " in\n" << outcome.err;
        }
    }
}

TEST(BatchProgram, RecursiveFindsEveryFormatThatConvertsOrTheGivenPatterns) {
    TempFolder folder;
    for (const char* name : {"a.xlsx", "b.xlsm", "c.xlsb", "d.xls", "e.ods", "f.ots", "g.csv", "h.txt", "sub/i.ODS"}) {
        fs::create_directories(fs::path(folder / name).parent_path());
        testing_support::WriteFile(folder / name, "no workbook: only its name counts here");
    }
    fs::create_directories(folder / "empty/sub");
    struct Case {
        std::string extension;  // empty: the default
        std::string path;
        std::vector<std::string> found;
        std::string error;  // standard error when nothing is found
    };
    const std::vector<Case> cases = {
        {"", ".", {"a.xlsx", "b.xlsm", "c.xlsb", "d.xls", "e.ods", "f.ots", "sub/i.ODS"}, ""},
        {"xl*,ods", ".", {"a.xlsx", "b.xlsm", "c.xlsb", "d.xls", "e.ods", "sub/i.ODS"}, ""},
        {"*.ods", ".", {"e.ods", "sub/i.ODS"}, ""},
        {" .ots , xlsb", ".", {"c.xlsb", "f.ots"}, ""},
        {"", "empty", {}, "no workbook found under {} (patterns *.xl*, *.ods, *.ots)"},
        {"xltx,ott", ".", {}, "no workbook found under {} (patterns *.xltx, *.ott)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension + " " + c.path);
        std::vector<std::string> arguments{"-c", "0", "-n", "-r", "--json", folder / c.path};
        if (!c.extension.empty()) {
            arguments.push_back("--extension=" + c.extension);
        }
        testing_support::ProgramOutcome outcome = RunProgram(folder, arguments);
        EXPECT_EQ(outcome.exit, 1);
        nlohmann::json report = nlohmann::json::parse(outcome.out);
        std::vector<std::string> found;
        for (const auto& file : report["files"]) {
            std::string path = file["path"];
            if (c.found.empty()) {
                std::string error = c.error;
                error.replace(error.find("{}"), 2, folder / c.path);
                EXPECT_EQ(file["error"], error);
            } else {
                found.push_back(fs::path(path).lexically_relative(folder / c.path).string());
            }
        }
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(report["files"].size(), std::max<size_t>(c.found.size(), 1));
    }
    testing_support::ProgramOutcome text = RunProgram(folder, {"-c", "0", "-r", folder / "empty"});
    EXPECT_EQ(text.exit, 1);
    EXPECT_EQ(text.err,
              "quorvane-convert: no workbook found under " + folder / "empty" + " (patterns *.xl*, *.ods, *.ots)\n");
}

TEST(BatchProgram, FilesFromTakesNewlineOrNulListsAndAMissingNameFailsAlone) {
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::string list;  // names relative to the test's folder, {} before each
        std::vector<std::string> options;
        bool fromStandardInput;
        std::vector<std::string> converted;
        std::vector<std::string> missing;
    };
    const Case cases[] = {
        {"newlines, an empty line, a Windows line end",
         "{}a.xlsx\n{}gone.xlsx\n\n{}b c.ods\r\n",
         {},
         false,
         {"a.xlsx", "b c.ods"},
         {"gone.xlsx"}},
        {"NUL from standard input",
         "{}a.xlsx\0{}new\nline.xlsx\0{}gone.xlsx\0"s,
         {"--null"},
         true,
         {"a.xlsx", "new\nline.xlsx"},
         {"gone.xlsx"}},
        {"no final newline", "{}b c.ods\n{}a.xlsx", {}, true, {"b c.ods", "a.xlsx"}, {}},
        {"an empty list", "", {}, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        for (const char* name : {"a.xlsx", "b c.ods", "new\nline.xlsx", "untouched.xlsx"}) {
            MakeBook(folder, name);
        }
        std::string list = c.list;
        for (size_t at; (at = list.find("{}")) != std::string::npos;) {
            list.replace(at, 2, folder.Path() + "/");
        }
        testing_support::WriteFile(folder / "list", list);
        std::vector<std::string> arguments{"-c", "0",
                                           c.fromStandardInput ? "--files-from=-" : "--files-from=" + folder / "list"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        testing_support::ProgramOutcome outcome =
            RunProgram(folder, arguments, {.stdinPath = c.fromStandardInput ? folder / "list" : ""});
        EXPECT_EQ(outcome.exit, c.missing.empty() ? 0 : 1) << outcome.err;
        for (const std::string& name : c.converted) {
            EXPECT_EQ(FirstCell(folder / name), 25.4) << name;
            EXPECT_NE(outcome.out.find("converted " + folder / name + " ("), std::string::npos) << outcome.out;
        }
        EXPECT_EQ(FirstCell(folder / "untouched.xlsx"), 10);
        EXPECT_EQ(Lines(outcome.err).size(), c.missing.size()) << outcome.err;
        for (const std::string& name : c.missing) {
            EXPECT_NE(outcome.err.find("quorvane-convert: \"" + folder / name + "\" could not be found"),
                      std::string::npos)
                << outcome.err;
        }
    }
    TempFolder folder;
    testing_support::ProgramOutcome unreadable = RunProgram(folder, {"-c", "0", "--files-from", folder / "no-list"});
    EXPECT_EQ(unreadable.exit, 2);
    EXPECT_EQ(unreadable.err, "quorvane-convert: cannot read the list of files '" + folder / "no-list" +
                                  "': No such file or directory\n");
}

TEST(BatchProgram, ClosingLineCountsConvertedFailedAndUnchanged) {
    TempFolder folder;
    std::string book = MakeBook(folder, "a.xlsx");
    std::string words = folder / "words.xlsx";
    testing_support::WriteZip(words,
                              xlsx_test::BookParts(xlsx_test::FromSpec({{{"Text", {host_contract::Txt(1, 1, "x")}}}})));
    testing_support::ProgramOutcome outcome = RunProgram(folder, {"-c", "0", book, words, folder / "gone.xlsx"});
    EXPECT_EQ(outcome.exit, 1);
    EXPECT_TRUE(
        std::regex_search(outcome.out, std::regex("\n1 converted, 1 failed, 1 unchanged in [0-9]+\\.[0-9] s\n$")))
        << outcome.out;
    testing_support::ProgramOutcome dry = RunProgram(folder, {"-c", "0", "-n", book, words});
    EXPECT_TRUE(std::regex_search(dry.out, std::regex("\n1 would convert, 0 failed, 1 unchanged in [0-9.]+ s\n$")))
        << dry.out;
}

}  // namespace
