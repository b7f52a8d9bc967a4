// libFuzzer's mutations for worksheet parts (markup_mutator.h): what sheetData holds, rows of
// cells with references, styles and types, and what their values look like.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "markup_mutator.h"

namespace {

using namespace fuzz::markup;

constexpr std::string_view kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Values a writer could have put there, and some it should not have.
std::string CellRef(Random& random) {
    static const std::string_view odd[] = {"A0", "XFD1048576", "XFE1", "a1",       "$A$1",  "A01", " A1",        "A1 ",
                                           "1",  "",           "A",    "A1048577", "AAAA1", "A-1", "A4294967297"};
    if (random() % 4 == 0) {
        return std::string(Pick(odd, random));
    }
    std::string ref(1, static_cast<char>('A' + random() % 26));
    if (random() % 4 == 0) {
        ref += static_cast<char>('A' + random() % 26);
    }
    return ref + std::to_string(1 + random() % (random() % 4 ? 1048576 : 12));
}

std::string AttributeValue(std::string_view name, Random& random) {
    static const std::string_view rows[] = {"1",  "2",  "3",  "7",  "0",          "1048576", "1048577",
                                            "-1", "01", " 3", "3 ", "4294967297", "1e1",     ""};
    static const std::string_view styles[] = {"0",  "1",  "3",  "5", "59999", "60000", "100000",
                                              "-1", "01", " 2", "x", "7",     ""};
    static const std::string_view types[] = {"s", "n", "str", "inlineStr", "b", "e", "d", "S", "", "x", "s "};
    static const std::string_view other[] = {"1",    "0",        "true",   "false", "1:3", "A1:B2", "B2:B3",
                                             "0.25", "preserve", "shared", "array", "x",   "",      "2"};
    std::string_view local = LocalName(name);
    if (local == "r") {
        return random() % 3 == 0 ? std::string(Pick(rows, random)) : CellRef(random);
    }
    if (local == "s" || local == "si") {
        return std::string(Pick(styles, random));
    }
    if (local == "t") {
        return std::string(Pick(types, random));
    }
    if (local == "ref") {
        return CellRef(random) + ":" + CellRef(random);
    }
    return std::string(Pick(other, random));
}

std::string CellText(Random& random) {
    static const std::string_view texts[] = {
        "0",    "1",         "-0",   "1.5",  "1e308", "1e309", "-1E-300",
        "0x10", " 7 ",       "#N/A", "TRUE", "7",     "",      "4294967296",
        "NaN",  "inf",       "3.",   ".5",   "+1",    "12",    "2024-01-31T12:00:00",
        "A1*2", "SUM(A1:A3)"};
    return std::string(Pick(texts, random));
}

// A value that fits the cell type, mostly.
std::string ValueFor(std::string_view type, Random& random) {
    static const std::string_view numbers[] = {"0",  "1",  "-0", "1.5", "1e308",      "-1E-300", "7",
                                               "12", "3.", ".5", "+1",  "4294967296", "2.5E+3",  " 7 "};
    if (random() % 6 == 0 || type == "str" || type == "inlineStr") {
        return CellText(random);
    }
    if (type == "s" || type == "b") {
        return std::to_string(random() % (type == "b" ? 2 : 8));
    }
    if (type == "e") {
        return "#N/A";
    }
    return type == "d" ? "2024-01-31T12:00:00" : std::string(Pick(numbers, random));
}

// A new cell, or a row of one, prefixed as the elements around it are.
Tokens MakeCell(std::string_view prefix, bool row, Random& random) {
    auto qualified = [&](std::string_view local) { return Qualified(prefix, local); };
    static const std::string_view types[] = {"", "s", "n", "str", "b", "e", "inlineStr", "d"};
    std::vector<Attribute> attributes;
    if (random() % 4 != 0) {
        attributes.push_back(MakeAttribute("r", CellRef(random)));
    }
    if (random() % 2) {
        attributes.push_back(MakeAttribute("s", AttributeValue("s", random)));
    }
    std::string_view type = Pick(types, random);
    if (!type.empty()) {
        attributes.push_back(MakeAttribute("t", std::string(type)));
    }
    Tokens cell;
    bool empty = random() % 6 == 0;
    cell.push_back(MakeStart(qualified("c"), std::move(attributes), empty));
    if (!empty) {
        bool inlineText = type == "inlineStr";
        if (random() % 5 == 0) {
            cell.push_back(MakeStart(qualified("f"), {}, false));
            cell.push_back(MakeText(CellText(random)));
            cell.push_back(MakeEnd(qualified("f")));
        }
        if (inlineText) {
            cell.push_back(MakeStart(qualified("is"), {}, false));
            cell.push_back(MakeStart(qualified("t"), {}, false));
        } else {
            cell.push_back(MakeStart(qualified("v"), {}, false));
        }
        cell.push_back(MakeText(ValueFor(type, random)));
        if (inlineText) {
            cell.push_back(MakeEnd(qualified("t")));
            cell.push_back(MakeEnd(qualified("is")));
        } else {
            cell.push_back(MakeEnd(qualified("v")));
        }
        cell.push_back(MakeEnd(qualified("c")));
    }
    if (row) {
        std::vector<Attribute> rowAttributes;
        if (random() % 3 != 0) {
            rowAttributes.push_back(MakeAttribute("r", AttributeValue("r", random) + (random() % 2 ? "" : "0")));
        }
        cell.insert(cell.begin(), MakeStart(qualified("row"), std::move(rowAttributes), false));
        cell.push_back(MakeEnd(qualified("row")));
    }
    return cell;
}

const std::string_view kCells[] = {"c"};
const std::string_view kUris[] = {kMain, "http://purl.oclc.org/ooxml/spreadsheetml/main"};
const std::string_view kPrefixes[] = {"", "x", "s", "main", "r"};
const std::string_view kElements[] = {"c", "row", "v", "f", "is", "t", "r", "rPr", "rPh", "extLst", "x"};
const std::string_view kAttributes[] = {"r",
                                        "s",
                                        "t",
                                        "spans",
                                        "ht",
                                        "customFormat",
                                        "customHeight",
                                        "ph",
                                        "cm",
                                        "vm",
                                        "x14ac:dyDescent",
                                        "xml:space",
                                        "si",
                                        "ref",
                                        "ca",
                                        "hidden",
                                        "outlineLevel",
                                        "xml:lang",
                                        "unbound:x",
                                        "r:id"};
const std::string_view kPlacing[] = {"r"};

const Vocabulary kSheet{"sheetData", "row",          kCells,   kUris,    kPrefixes, kElements,
                        kAttributes, AttributeValue, CellText, MakeCell, kPlacing};

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    return Mutate(kSheet, data, size, maxSize, seed);
}

extern "C" size_t LLVMFuzzerCustomCrossOver(const uint8_t* data1, size_t size1, const uint8_t* data2, size_t size2,
                                            uint8_t* out, size_t maxOutSize, unsigned int seed) {
    return CrossOver(kSheet, data1, size1, data2, size2, out, maxOutSize, seed);
}
