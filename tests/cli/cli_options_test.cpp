#include "cli/cli_options.h"

#include <gtest/gtest.h>

namespace {

using cli::ParseCommandLine;

cli::ParsedCommandLine Parse(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "quorvane-convert");
    return ParseCommandLine(arguments);
}

TEST(CliOptions, ReadsEveryOption) {
    auto parsed = Parse({"-c", "Pound To Kilogram", "--scope=Data!A:C", "-r", "--extension", "xlsm", "-j", "3",
                         "-q", "--json", "a.xlsx", "folder", "-o", "out", "--force"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    const cli::CliOptions& options = *parsed.options;
    EXPECT_EQ(options.conversion, 20);
    EXPECT_EQ(options.scope, cli::Scope::Block);
    EXPECT_EQ(options.block.sheet, "Data");
    EXPECT_EQ(options.block.rect, (host::Rect{1, 1, host::kMaxRows, 3}));
    EXPECT_TRUE(options.recursive);
    EXPECT_EQ(options.extension, "xlsm");
    EXPECT_EQ(options.jobs, 3);
    EXPECT_TRUE(options.quiet && options.json && options.force);
    EXPECT_EQ(options.outputDir, "out");
    EXPECT_EQ(options.paths, (std::vector<std::string>{"a.xlsx", "folder"}));
}

TEST(CliOptions, FindsConversionsByLabelCaseOrIndex) {
    EXPECT_EQ(cli::FindConversion("Inch To Centimeter"), 0);
    EXPECT_EQ(cli::FindConversion("fahrenheit to celcius"), 37);
    EXPECT_EQ(cli::FindConversion("37"), 37);
    EXPECT_EQ(cli::FindConversion("38"), -1);
    EXPECT_EQ(cli::FindConversion("-1"), -1);
    EXPECT_EQ(cli::FindConversion("Inch"), -1);
    EXPECT_EQ(cli::FindConversion(""), -1);
}

TEST(CliOptions, UsageErrorsSayWhatIsWrong) {
    struct Case {
        std::vector<std::string> arguments;
        const char* error;
    };
    const Case cases[] = {
        {{"a.xlsx"}, "no conversion given: use -c LABEL or -c INDEX (--list shows them)"},
        {{"-c", "Furlong To Meter", "a.xlsx"}, "unknown conversion 'Furlong To Meter' (--list shows them)"},
        {{"-c", "0"}, "no workbook given"},
        {{"-c", "0", "-s", "everything", "a.xlsx"},
         "invalid scope 'everything': use workbook, active-sheet or a block such as B2:D40"},
        {{"-c", "0", "-j", "0", "a.xlsx"}, "invalid number of jobs '0'"},
        {{"-c", "0", "-x", "a.xlsx"}, "unknown option '-x'"},
        {{"-c", "0", "--frobnicate", "a.xlsx"}, "unknown option '--frobnicate'"},
        {{"-c"}, "option '-c' needs an argument"},
        {{"-c", "0", "-n", "-o", "out", "a.xlsx"}, "--dry-run writes nothing, so --output-dir makes no sense with it"},
        {{"-c", "0", "--extension=", "a.xlsx"}, "the extension must not be empty"},
    };
    for (const Case& c : cases) {
        auto parsed = Parse(c.arguments);
        EXPECT_FALSE(parsed.options);
        EXPECT_EQ(parsed.error, c.error);
    }
}

TEST(CliOptions, HelpVersionAndListNeedNothingElse) {
    for (const char* flag : {"--help", "--version", "--list"}) {
        EXPECT_TRUE(Parse({flag}).options) << flag;
    }
    EXPECT_NE(cli::HelpText().find("converted twice"), std::string::npos);
    EXPECT_NE(cli::CatalogueListing().find("21  Kilogram To Pound           x 2.20462262184878\n"), std::string::npos);
}

}  // namespace

namespace {

TEST(CliOptions, HistoryOptionsAndTheirUsageErrors) {
    auto undo = Parse({"--undo"});
    ASSERT_TRUE(undo.options) << undo.error;
    EXPECT_TRUE(undo.options->undo);
    EXPECT_EQ(undo.options->undoRun, "");
    auto older = Parse({"--undo=20261213-140207.123456"});
    ASSERT_TRUE(older.options) << older.error;
    EXPECT_EQ(older.options->undoRun, "20261213-140207.123456");
    auto list = Parse({"--history", "--json"});
    ASSERT_TRUE(list.options) << list.error;
    EXPECT_TRUE(list.options->showHistory && list.options->json);
    auto run = Parse({"-c", "0", "--skip-converted", "--no-history", "a.xlsx"});
    ASSERT_TRUE(run.options) << run.error;
    EXPECT_TRUE(run.options->skipConverted && run.options->noHistory);

    struct Case {
        std::vector<std::string> arguments;
        const char* error;
    };
    const Case cases[] = {
        {{"--undo", "a.xlsx"}, "--undo takes no conversion and no workbook"},
        {{"--history", "-c", "0"}, "--history takes no conversion and no workbook"},
        {{"--undo", "--history"}, "--undo and --history go one at a time"},
        {{"--skip-converted", "a.xlsx"}, "no conversion given: use -c LABEL or -c INDEX (--list shows them)"},
    };
    for (const Case& c : cases) {
        auto parsed = Parse(c.arguments);
        EXPECT_FALSE(parsed.options);
        EXPECT_EQ(parsed.error, c.error);
    }
}

}  // namespace
