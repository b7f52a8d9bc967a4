// libFuzzer's mutations for the content.xml of OpenDocument spreadsheets (markup_mutator.h): what a
// table holds, rows of cells with value types, values, repeats and styles, and their paragraphs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "markup_mutator.h"

namespace {

using namespace fuzz::markup;

// The only entry of kUris. Rebind binds a prefix to it seven times in eight, and InsertDeclined
// always declares it.
constexpr std::string_view kTable = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";

// Plain values mixed with ones past double's range, signs, bare decimal points, padded, empty,
// non-decimal and grouped spellings.
std::string Number(Random& random) {
    static const std::string_view numbers[] = {"0",   "1",   "-0",  "1.5", "1e308", "1e309",      "-1E-300",
                                               "7",   "12",  "3.",  ".5",  "+1",    "2.5E+3",     " 7 ",
                                               "NaN", "INF", "0x1", "",    "1,5",   "4294967296", "0.25"};
    return std::string(Pick(numbers, random));
}

// Counts for the repeated and spanned attributes. There are pairs of neighbouring values, then
// zero, negative, padded, leading-zero, fractional, exponent and non-numeric spellings.
std::string Repeat(Random& random) {
    static const std::string_view repeats[] = {"1",       "2",   "3",  "1024", "16384",      "16385",     "1048576",
                                               "1048577", "0",   "-1", "01",   " 2",         "2 ",        "",
                                               "x",       "1e3", "+2", "2.0",  "4294967297", "1073741824"};
    return std::string(Pick(repeats, random));
}

// Includes miscased, padded, empty and unknown types. CellAttributes compares the result to choose
// the name of the value attribute.
std::string ValueType(Random& random) {
    static const std::string_view types[] = {"float",  "percentage", "currency", "date", "time",  "boolean",
                                             "string", "void",       "",         "x",    "Float", " float"};
    return std::string(Pick(types, random));
}

// The value callback for ChangeValue and AddAttribute. The pool is chosen by local name, so
// "office:value" and a bare "value" both get a Number. "table:number-rows-spanned" matches the
// "spanned" test and gets a Repeat. Names matching no test draw from other.
std::string AttributeValue(std::string_view name, Random& random) {
    static const std::string_view dates[] = {
        "2024-01-31", "2024-01-31T12:00:00", "1899-12-30", "-0001-01-01", "2024-02-30", "x", ""};
    static const std::string_view times[] = {"PT12H", "PT1H30M15.5S", "-PT1H", "P1DT1H", "PT", "x", ""};
    static const std::string_view booleans[] = {"true", "false", "1", "0", "TRUE", ""};
    static const std::string_view styles[] = {"ce1", "ceN2", "ceN3", "co1", "ro1", "Default", "", "none", "x y"};
    static const std::string_view other[] = {"1", "0", "true", "false", "of:=1", "x", "", "EUR", "preserve", "2"};
    std::string_view local = LocalName(name);
    if (local == "value-type") {
        return ValueType(random);
    }
    // "c" catches text:c from kAttributes, so that attribute also gets a number.
    if (local == "value" || local == "c") {
        return Number(random);
    }
    if (local.find("repeated") != std::string_view::npos || local.find("spanned") != std::string_view::npos) {
        return Repeat(random);
    }
    if (local.find("style-name") != std::string_view::npos) {
        return std::string(Pick(styles, random));
    }
    if (local == "date-value") {
        return std::string(Pick(dates, random));
    }
    if (local == "time-value") {
        return std::string(Pick(times, random));
    }
    if (local == "boolean-value") {
        return std::string(Pick(booleans, random));
    }
    return std::string(Pick(other, random));
}

// What a paragraph of a cell says.
std::string ParagraphText(Random& random) {
    // The escaped bytes and "3" are written as two adjacent literals. These join into one entry,
    // and the split keeps the hex escape from swallowing the digit 3.
    static const std::string_view texts[] = {"1.5",
                                             "12 in",
                                             "-4",
                                             "a",
                                             "",
                                             "1e308",
                                             "3,5",
                                             " 7 ",
                                             "#N/A",
                                             "TRUE",
                                             "2024-01-31",
                                             "12:00",
                                             "50%",
                                             "\xE2\x82\xAC"
                                             "3",
                                             "x y"};
    // Three paragraphs in four draw from texts. The fourth draws from Number, so numeric spellings
    // also appear as paragraph text.
    return random() % 4 ? std::string(Pick(texts, random)) : Number(random);
}

std::vector<Attribute> CellAttributes(std::string_view prefix, Random& random) {
    std::vector<Attribute> attributes;
    // style-name appears one time in two, takes the cell's own prefix, and gets its value from the
    // styles pool.
    if (random() % 2) {
        attributes.push_back(MakeAttribute(Qualified(prefix, "style-name"), AttributeValue("style-name", random)));
    }
    if (random() % 4 != 0) {
        std::string type = ValueType(random);
        // For example, type "date" gives office:date-value and a date from AttributeValue.
        // "float", an unknown type or an empty type gives office:value and a Number. "string"
        // gives office:string-value, which falls to the other pool.
        std::string_view valueName = type == "date"      ? "office:date-value"
                                     : type == "time"    ? "office:time-value"
                                     : type == "boolean" ? "office:boolean-value"
                                     : type == "string"  ? "office:string-value"
                                                         : "office:value";
        attributes.push_back(MakeAttribute("office:value-type", type));
        // A string cell carries its value attribute only one time in three. Every other type
        // always carries one, so the value can disagree with the paragraph text.
        if (type != "string" || random() % 3 == 0) {
            attributes.push_back(MakeAttribute(std::string(valueName), AttributeValue(valueName, random)));
        }
    }
    if (random() % 4 == 0) {
        attributes.push_back(MakeAttribute(Qualified(prefix, "number-columns-repeated"), Repeat(random)));
    }
    return attributes;
}

// A new cell, or a row of one, prefixed as the elements around it are.
Tokens MakeCell(std::string_view prefix, bool row, Random& random) {
    Tokens cell;
    bool covered = random() % 6 == 0;
    std::string name = Qualified(prefix, covered ? "covered-table-cell" : "table-cell");
    // An empty cell is a single self-closing start tag, with no paragraphs and no end tag.
    bool empty = random() % 4 == 0;
    cell.push_back(MakeStart(name, CellAttributes(prefix, random), empty));
    if (!empty) {
        // Two times in three the cell gets one paragraph. Otherwise it gets 0, 1 or 2, so an
        // open-and-close cell with nothing inside can occur.
        for (size_t paragraphs = random() % 3 ? 1 : random() % 3; paragraphs > 0; --paragraphs) {
            cell.push_back(MakeStart("text:p", {}, false));
            cell.push_back(MakeText(ParagraphText(random)));
            cell.push_back(MakeEnd("text:p"));
        }
        cell.push_back(MakeEnd(name));
    }
    if (row) {
        std::vector<Attribute> rowAttributes;
        if (random() % 3 == 0) {
            rowAttributes.push_back(MakeAttribute(Qualified(prefix, "number-rows-repeated"), Repeat(random)));
        }
        // The row's start tag goes in front of the cell and its end tag behind it. One row in
        // three gets a rows-repeated count.
        cell.insert(cell.begin(), MakeStart(Qualified(prefix, "table-row"), std::move(rowAttributes), false));
        cell.push_back(MakeEnd(Qualified(prefix, "table-row")));
    }
    return cell;
}

// The local names IsCell counts as cells; PickRowOrCell draws from them.
const std::string_view kCells[] = {"table-cell", "covered-table-cell"};
const std::string_view kUris[] = {kTable};
// The empty prefix makes Rebind declare a default namespace with a plain xmlns.
const std::string_view kPrefixes[] = {"table", "t", "", "tb", "table2"};
// Local names that Rename gives an element, keeping its prefix. Rename also renames the element's
// end tag.
const std::string_view kElements[] = {"table-cell",
                                      "covered-table-cell",
                                      "table-row",
                                      "table-column",
                                      "table-header-rows",
                                      "table-row-group",
                                      "p",
                                      "span",
                                      "s",
                                      "annotation",
                                      "x"};
// Full names AddAttribute inserts, each valued by AttributeValue through its local name. There is
// one unprefixed name and one whose prefix the input never binds.
const std::string_view kAttributes[] = {"table:style-name",
                                        "office:value-type",
                                        "office:value",
                                        "table:number-columns-repeated",
                                        "table:number-rows-repeated",
                                        "table:number-columns-spanned",
                                        "table:number-rows-spanned",
                                        "office:date-value",
                                        "office:time-value",
                                        "office:boolean-value",
                                        "office:string-value",
                                        "office:currency",
                                        "calcext:value-type",
                                        "table:formula",
                                        "table:content-validation-name",
                                        "text:c",
                                        "xml:space",
                                        "xml:lang",
                                        "unbound:x",
                                        "value-type"};

// Ties the pools and builders above to the generic mutator in markup_mutator.cpp. The first two
// names are the container and row local names that Content and PickPlace search for.
const Vocabulary kContent{"table",     "table-row",    kCells,        kUris,    kPrefixes, kElements,
                          kAttributes, AttributeValue, ParagraphText, MakeCell, {}};

}  // namespace

// Mutate rewrites data in place and returns the new size. It falls back to LLVMFuzzerMutate when
// the input does not tokenise, no mutation applies, or the result is empty or larger than maxSize.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    return Mutate(kContent, data, size, maxSize, seed);
}

// Returns 0, declining, half the time or when either input does not read. Otherwise it puts one
// element of the second input's container into the first's, retagged with the prefix of its new
// container.
extern "C" size_t LLVMFuzzerCustomCrossOver(const uint8_t* data1, size_t size1, const uint8_t* data2, size_t size2,
                                            uint8_t* out, size_t maxOutSize, unsigned int seed) {
    return CrossOver(kContent, data1, size1, data2, size2, out, maxOutSize, seed);
}
