#include "cli/cli_options.h"

#include <gtest/gtest.h>

namespace {

using cli::ParseCommandLine;

cli::ParsedCommandLine Parse(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "quorvane-convert");
    return ParseCommandLine(arguments);
}

TEST(CliOptions, ReadsEveryOption) {
    auto parsed = Parse({"-c", "Pound To Kilogram", "--scope=Data!A:C", "-r", "--extension", "xlsm", "-j", "3", "-q",
                         "--json", "a.xlsx", "folder", "-o", "out", "--force"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    const cli::CliOptions& options = *parsed.options;
    EXPECT_EQ(options.conversion, 20);
    EXPECT_EQ(options.scope, cli::Scope::Block);
    EXPECT_EQ(options.block.sheet, "Data");
    EXPECT_EQ(options.block.rect, (host::Rect{1, 1, host::kMaxRows, 3}));
    EXPECT_TRUE(options.recursive);
    EXPECT_EQ(options.extensions, (std::vector<std::string>{"xlsm"}));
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
        {{"-c", "inch", "a.xlsx"},
         "conversion 'inch' matches several labels: \"Inch To Centimeter\", \"Inch To Millimeter\", \"Inch To Feet\", "
         "\"Inch To Meter\", \"Centimeter To Inch\", \"Millimeter To Inch\", \"Feet To Inch\", \"Meter To Inch\"; "
         "give the whole label or its index (--list shows them)"},
        {{"-c", "TON TO", "a.xlsx"},
         "conversion 'TON TO' matches several labels: \"Ton To Pound\", \"English Ton To Metric Ton\", "
         "\"Metric Ton To English Ton\"; give the whole label or its index (--list shows them)"},
        {{"-c", "inch to c", "a.xlsx"}, "unknown conversion 'inch to c'; did you mean \"Inch To Centimeter\"?"},
        {{"-c", "nch", "a.xlsx"}, "unknown conversion 'nch' (--list shows them)"},
        {{"-c", "0", "--files-from="}, "--files-from needs a file, or - for standard input"},
        {{"-c", "0"}, "no workbook given"},
        {{"-c", "0", "-s", "everything", "a.xlsx"},
         "invalid scope 'everything': use workbook, active-sheet or a block such as B2:D40"},
        {{"-c", "0", "-j", "0", "a.xlsx"}, "invalid number of jobs '0'"},
        {{"-c", "0", "-x", "a.xlsx"}, "unknown option '-x'"},
        {{"-c", "0", "--frobnicate", "a.xlsx"}, "unknown option '--frobnicate'"},
        {{"-c"}, "option '-c' needs an argument"},
        {{"-c", "0", "-n", "-o", "out", "a.xlsx"}, "--dry-run writes nothing, so --output-dir makes no sense with it"},
        {{"-c", "0", "--extension=", "a.xlsx"}, "invalid extension '': give one or more, such as xl*,ods"},
        {{"-c", "0", "--extension=*., ,", "a.xlsx"}, "invalid extension '*., ,': give one or more, such as xl*,ods"},
        {{"-c", "0", "--null", "a.xlsx"}, "--null says how --files-from separates its names; give --files-from too"},
    };
    for (const Case& c : cases) {
        auto parsed = Parse(c.arguments);
        EXPECT_FALSE(parsed.options);
        EXPECT_EQ(parsed.error, c.error);
    }
}

TEST(CliOptions, ExtensionListsAndFileLists) {
    struct Case {
        const char* extension;
        std::vector<std::string> patterns;
    };
    const Case cases[] = {
        {"xl*,ods", {"xl*", "ods"}},
        {"*.ods", {"ods"}},
        {".ots, xlsb ,", {"ots", "xlsb"}},
        {"*", {"*"}},
    };
    for (const Case& c : cases) {
        auto parsed = Parse({"-c", "0", "-r", std::string("--extension=") + c.extension, "folder"});
        ASSERT_TRUE(parsed.options) << parsed.error;
        EXPECT_EQ(parsed.options->extensions, c.patterns) << c.extension;
    }
    EXPECT_EQ(Parse({"-c", "0", "-r", "f"}).options->extensions, (std::vector<std::string>{"xl*", "ods", "ots"}));
    auto listed = Parse({"-c", "0", "--files-from", "-", "--null"});
    ASSERT_TRUE(listed.options) << listed.error;
    EXPECT_EQ(listed.options->filesFrom, "-");
    EXPECT_TRUE(listed.options->nullSeparated);
    EXPECT_TRUE(listed.options->paths.empty());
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
