#include "cli/cli_options.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "cli/conversion_match.h"
#include "cli/extension_patterns.h"
#include "convert/catalogue.h"
#include "host/text/number_text.h"

#ifndef QUORVANE_VERSION
#define QUORVANE_VERSION "0"
#endif

namespace cli {

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::optional<int> WholeNumber(const std::string& text) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The option getopt complained about: a short one by its letter, a long one as written.
std::string OptionName(int shortOption, const std::vector<char*>& argv, int next) {
    if (shortOption > 0 && shortOption < 128) {
        return std::string("-") + static_cast<char>(shortOption);
    }
    std::string written = argv[static_cast<size_t>(next - 1)];
    return written.substr(0, written.find('='));
}

}  // namespace

int FindConversion(const std::string& text) {
    if (std::optional<int> index = WholeNumber(text)) {
        return *index >= 0 && *index < convert::kConversionCount ? *index : -1;
    }
    if (int exact = convert::IndexOfLabel(text); exact >= 0) {
        return exact;
    }
    int found = -1;
    for (int i = 0; i < convert::kConversionCount; ++i) {
        if (Lower(std::string(convert::Catalogue()[static_cast<size_t>(i)].label)) == Lower(text)) {
            if (found >= 0) {
                return -1;
            }
            found = i;
        }
    }
    return found;
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    enum LongOnly { kList = 1000, kForce, kJson, kHelp, kVersion, kExtension, kFilesFrom, kNull };
    enum HistoryOptions { kUndo = 1100, kHistory, kNoHistory, kSkip };
    static const option kLongOptions[] = {
        {"conversion", required_argument, nullptr, 'c'},
        {"scope", required_argument, nullptr, 's'},
        {"recursive", no_argument, nullptr, 'r'},
        {"extension", required_argument, nullptr, kExtension},
        {"dry-run", no_argument, nullptr, 'n'},
        {"output-dir", required_argument, nullptr, 'o'},
        {"force", no_argument, nullptr, kForce},
        {"jobs", required_argument, nullptr, 'j'},
        {"quiet", no_argument, nullptr, 'q'},
        {"json", no_argument, nullptr, kJson},
        {"list", no_argument, nullptr, kList},
        {"help", no_argument, nullptr, kHelp},
        {"version", no_argument, nullptr, kVersion},
        // Batches from other tools.
        {"files-from", required_argument, nullptr, kFilesFrom},
        {"null", no_argument, nullptr, kNull},
        // The run history.
        {"undo", optional_argument, nullptr, kUndo},
        {"history", no_argument, nullptr, kHistory},
        {"no-history", no_argument, nullptr, kNoHistory},
        {"skip-converted", no_argument, nullptr, kSkip},
        {nullptr, 0, nullptr, 0},
    };
    std::vector<std::string> storage(arguments);
    std::vector<char*> argv;
    for (std::string& argument : storage) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    ParsedCommandLine result;
    CliOptions options;
    std::string conversion;
    std::string error;
    optind = 0;  // restart getopt for every call
    opterr = 0;
    int argc = static_cast<int>(storage.size());
    for (int code;
         error.empty() && (code = getopt_long(argc, argv.data(), ":c:s:rno:j:q", kLongOptions, nullptr)) != -1;) {
        std::string value = optarg ? optarg : "";
        switch (code) {
            case 'c':
                conversion = value;
                break;
            case 's':
                if (value == "workbook") {
                    options.scope = Scope::Workbook;
                } else if (value == "active-sheet") {
                    options.scope = Scope::ActiveSheet;
                } else if (auto block = host::ParseBlockAddress(value)) {
                    options.scope = Scope::Block;
                    options.block = *block;
                } else {
                    error = "invalid scope '" + value + "': use workbook, active-sheet or a block such as B2:D40";
                }
                break;
            case 'r':
                options.recursive = true;
                break;
            case kExtension:
                options.extensions = ExtensionPatterns(value);
                if (options.extensions.empty()) {
                    error = "invalid extension '" + value + "': give one or more, such as xl*,ods";
                }
                break;
            case 'n':
                options.dryRun = true;
                break;
            case 'o':
                options.outputDir = value;
                break;
            case kForce:
                options.force = true;
                break;
            case 'j': {
                std::optional<int> jobs = WholeNumber(value);
                if (!jobs || *jobs < 1 || *jobs > 256) {
                    error = "invalid number of jobs '" + value + "'";
                }
                options.jobs = jobs.value_or(0);
                break;
            }
            case kFilesFrom:
                options.filesFrom = value;
                if (value.empty()) {
                    error = "--files-from needs a file, or - for standard input";
                }
                break;
            case kNull:
                options.nullSeparated = true;
                break;
            case 'q':
                options.quiet = true;
                break;
            case kJson:
                options.json = true;
                break;
            case kList:
                options.list = true;
                break;
            case kHelp:
                options.help = true;
                break;
            case kVersion:
                options.version = true;
                break;
            case kUndo:
                options.undo = true;
                options.undoRun = value;
                break;
            case kHistory:
                options.showHistory = true;
                break;
            case kNoHistory:
                options.noHistory = true;
                break;
            case kSkip:
                options.skipConverted = true;
                break;
            case ':':
                error = "option '" + OptionName(optopt, argv, optind) + "' needs an argument";
                break;
            default:
                error = "unknown option '" + OptionName(optopt, argv, optind) + "'";
                break;
        }
    }
    for (int i = optind; error.empty() && i < argc; ++i) {
        options.paths.push_back(argv[static_cast<size_t>(i)]);
    }
    if (error.empty() && (options.undo || options.showHistory)) {
        if (options.undo && options.showHistory) {
            error = "--undo and --history go one at a time";
        } else if (!options.paths.empty() || !conversion.empty()) {
            error = std::string(options.undo ? "--undo" : "--history") + " takes no conversion and no workbook";
        }
    } else if (error.empty() && !options.help && !options.version && !options.list) {
        if (conversion.empty()) {
            error = "no conversion given: use -c LABEL or -c INDEX (--list shows them)";
        } else if ((options.conversion = FindConversion(conversion)) < 0) {
            error = UnknownConversionText(conversion);
        } else if (options.paths.empty() && options.filesFrom.empty()) {
            error = "no workbook given";
        } else if (options.dryRun && !options.outputDir.empty()) {
            error = "--dry-run writes nothing, so --output-dir makes no sense with it";
        } else if (options.nullSeparated && options.filesFrom.empty()) {
            error = "--null says how --files-from separates its names; give --files-from too";
        }
    }
    if (!error.empty()) {
        result.error = error;
        return result;
    }
    result.options = options;
    return result;
}

std::string HelpText() {
    return R"(Usage: quorvane-convert -c CONVERSION [OPTION]... PATH...
  or:  quorvane-convert -c CONVERSION [OPTION]... --files-from=FILE [PATH]...
Convert the measurement units of every cell that shows a number in workbooks (.xlsx,
.xlsm, .xlsb, .xls, .ods, .ots), saving each workbook in place and in its own format (or
into --output-dir).

A workbook is either fully converted and saved, or left exactly as it was. Cells holding
formulas, text that is no number, dates, percentages, booleans and errors are not changed;
formulas are recalculated when the workbook is next opened.

  -c, --conversion=CONV   a conversion label such as "Inch To Centimeter" (any letter case
                          when only one label matches) or its index; see --list. A part of a
                          label ("inch") lists the labels it could mean
  -s, --scope=SCOPE       workbook (default): every worksheet, hidden ones included;
                          active-sheet: the sheet that was active when the file was saved;
                          a block such as Sheet1!B2:D40, 'My Sheet'!A:C or B2:D40 (on the
                          active sheet); whole columns or rows stop at the used range
  -r, --recursive         PATHs may be folders: convert every file of their trees whose
                          name matches --extension, as "Add All Excel Files In Folder" does;
                          a folder where nothing matches is an error
      --extension=EXTS    the extension patterns for --recursive, separated by commas
                          (default xl*,ods,ots: every format that converts)
  -n, --dry-run           open and convert in memory, report what would change, write nothing
  -o, --output-dir=DIR    write converted copies into DIR (made if missing, with its parents)
                          instead of changing the originals: a file under its own name, a file
                          found under a folder PATH as DIR/PATH's name/its folders/its name;
                          an existing copy is kept unless --force; when two workbooks would
                          be written to one path, nothing is converted
      --force             let --output-dir replace existing files
      --files-from=FILE   convert the workbooks named in FILE too (- for standard input), one
                          per line; a name that is missing fails alone
      --null              names in --files-from end with NUL characters (find -print0)
  -j, --jobs=N            convert N files at a time (default: one per processor); threads
                          no file needs share the sheets of a workbook
  -q, --quiet             print only errors
      --json              print one JSON report on standard output instead of text
      --skip-converted    leave alone (unchanged) every workbook that a run in the history
                          converted: converting it again would multiply it again
      --no-history        keep nothing in the run history: this run cannot be undone
      --undo[=RUN]        put back every workbook of the last run (or of RUN, see --history)
                          that still holds what that run wrote; the others are named
      --history           list the runs that can be undone (with --json: as JSON)
      --list              print the conversions with their index and factor, and exit
      --help              display this help and exit
      --version           output version information and exit

On a terminal, standard error shows one updating line: files done of all, cells converted,
failures, files per second and the time left. Ctrl+C stops after the files being converted
(each is saved whole or left as it was) and starts no more; a second Ctrl+C stops at once,
leaving each file converted or as it was. The exit status is then 130.

Every run keeps the workbooks it replaces in $XDG_STATE_HOME/Quorvane/runs (by default
~/.local/state/Quorvane/runs), private to the user: the last 20 runs, at most 2 GiB
(settings HistoryRuns and HistoryMegabytes). A workbook that a kept run converted is named
on standard error before it is converted again.

A workbook named twice is converted twice, one after the other (as when it is listed twice in
the window); a folder and a file inside it named together convert that file twice too.

Exit status:
  0    every workbook was converted (with --dry-run: could be converted)
  1    some workbooks failed, each named with the reason, or a folder held none; the others
       were converted
  2    usage error, or two workbooks with one output path: nothing was done
  130  stopped by Ctrl+C (SIGINT)

Examples:
  quorvane-convert -c "Inch To Centimeter" plans.xlsx
  quorvane-convert -c "pound to kilogram" -s 'Weights!B2:B400' -n weights.xlsx
  quorvane-convert -c 34 -r -o converted/ --json reports/
  find plans -name '*.xlsx' -print0 | quorvane-convert -c 0 --files-from=- --null
)";
}

std::string VersionText() {
    return std::string("quorvane-convert (Quorvane) ") + QUORVANE_VERSION + "\n";
}

std::string CatalogueListing() {
    std::string text;
    for (int i = 0; i < convert::kConversionCount; ++i) {
        const convert::Conversion& entry = convert::Catalogue()[static_cast<size_t>(i)];
        std::string factor;
        switch (entry.kind) {
            case convert::ConversionKind::Scale:
                factor = "x " + host::ShortestText(convert::EffectiveFactor(i));
                break;
            case convert::ConversionKind::CelsiusToFahrenheit:
                factor = "x 9/5 + 32";
                break;
            case convert::ConversionKind::FahrenheitToCelsius:
                factor = "- 32, x 5/9";
                break;
        }
        char line[160];
        std::snprintf(line, sizeof line, "%2d  %-27s %s\n", i, std::string(entry.label).c_str(), factor.c_str());
        text += line;
    }
    return text;
}

}  // namespace cli
