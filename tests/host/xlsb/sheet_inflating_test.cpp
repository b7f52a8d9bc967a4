// A large sheet part read while it is inflated on a thread of its own gives what reading it whole
// gives: the same cells, the same bytes written back and the same refusal, wherever the reader's
// steps cut its records.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>

#include "host/containers/zip/package.h"
#include "host/file_host/file_host.h"
#include "host/whole_book_conversion.h"
#include "host/xlsb/records.h"
#include "host/xlsb/sheet_part.h"
#include "host/xlsb/xlsb_book_writer.h"
#include "support/first_difference.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace {

using namespace xlsb_test;
using host::xlsb::SheetPart;

const std::string kPart = "xl/worksheets/sheet1.bin";
const SheetPart::Context kContext{4, 4};
constexpr uint32_t kPassedOver = 0x0424;  // a record type of two bytes that the reader passes over
constexpr size_t kLarge = size_t{6} << 20;

uint32_t Rk(int32_t whole) {
    return (static_cast<uint32_t>(whole) << 2) | 2;
}

std::string Sheet(const std::string& cells) {
    std::string columns;  // column C formatted, for cells added there
    for (uint32_t value : {2u, 2u, 2000u, 1u}) {
        host::xlsb::AppendU32(columns, value);
    }
    columns += std::string(2, '\0');
    return Rec(129) + Rec(60, columns) + Rec(145) + cells + Rec(146) + Rec(130);
}

// One row of every kind of cell, with a shared and an array formula every hundred rows.
std::string RowOfCells(int32_t row) {
    std::string out = Row(row, 1, 6) + RkCell(1, Rk(row)) + RealCell(2, row * 0.5, 1) +
                      StCell(3, "text " + std::to_string(row)) + Rec(49, std::string(4, '\0')) +
                      IsstCell(4, static_cast<uint32_t>(row) % 4);
    if (row % 100 == 1) {
        out += FormulaNumCell(5, 1) + FormulaBlock(true, {row, 5, row + 1, 5}) + FormulaNumCell(6, 2) +
               FormulaBlock(false, {row, 6, row + 1, 6});
    } else if (row % 100 == 2) {
        out += FormulaNumCell(5, 1, PtgExp(row - 1)) + FormulaNumCell(6, 2, PtgExp(row - 1));
    }
    return out;
}

// Rows from row on until cells holds at least size bytes.
void AddRows(std::string& cells, int32_t& row, size_t size) {
    while (cells.size() < size) {
        cells += RowOfCells(row++);
    }
}

std::string LargeSheet(size_t size = kLarge) {
    std::string cells;
    int32_t row = 1;
    AddRows(cells, row, size);
    return Sheet(cells);
}

// A record the reader passes over, exactly length bytes long (at least 3).
std::string Padding(size_t length) {
    std::string out;
    while (length - out.size() > 130) {
        out += Rec(kPassedOver, std::string(97, '\0'));
    }
    return out + Rec(kPassedOver, std::string(length - out.size() - 3, '\0'));
}

// A sheet whose records lie across the end of each step of the given size every way: at each end
// a record of another kind, the end falling after each of its first bytes in turn, or inside it;
// halfway, a record longer than several steps, whose header of six bytes the end cuts.
std::string CutAtEachStep(uint64_t step, size_t size = kLarge) {
    std::string ends = Rec(146) + Rec(130);
    std::string sheet = Sheet("");
    std::string cells = sheet.substr(0, sheet.size() - ends.size());
    int32_t row = 1;
    size_t placed = 0;
    bool longPlaced = false;
    for (uint64_t end = step; end < size; end += step) {
        std::vector<std::string> kinds = {
            StCell(2, std::string(300, 'x')),
            Rec(49, std::string(4, '\0')) + RealCell(2, 0.25),
            FormulaNumCell(2, 1) + FormulaBlock(true, {row, 2, row + 1, 2}),
            Rec(kPassedOver, std::string(20000, 'p')),
        };
        bool longOne = !longPlaced && end >= size / 2;
        std::string across = longOne ? Rec(kPassedOver, std::string(size_t{3} << 20, 'q')) : kinds[placed % 4];
        const size_t before[] = {1, 2, 3, 4, 5, 6, across.size() / 2, across.size() - 1};
        size_t begin = end - (longOne ? 5 : before[(placed / 4) % std::size(before)]);
        if (cells.size() + 2000 > begin) {
            continue;  // the long record went past this end
        }
        AddRows(cells, row, begin - 1000);
        std::string head = Row(row, 1, 2) + RkCell(1, Rk(row));
        cells += head + Padding(begin - cells.size() - head.size()) + across;
        row += 2;
        ++placed;
        longPlaced = longPlaced || longOne;
    }
    AddRows(cells, row, size);
    return cells + ends;
}

// Everything the reader found: each cell's place, kind and records, and the part as written back
// once some cells are changed and some added.
std::string Dump(SheetPart& part) {
    std::ostringstream out;
    out << "size " << part.Size() << " formulas " << part.HasFormulas() << " cells " << part.CellCount() << "\n";
    if (auto used = part.UsedRect()) {
        out << "used " << used->firstRow << "," << used->firstColumn << ":" << used->lastRow << "," << used->lastColumn
            << "\n";
    }
    uint32_t lastRow = 0;
    for (uint32_t i = 0; i < part.CellCount(); ++i) {
        const host::xlsb::CellEntry& e = part.Entry(i);
        out << e.row << "," << e.column << " " << e.begin << "-" << e.end << " at " << e.record << " type "
            << int{e.type} << " style " << e.style << " flags " << int{e.flags} << "\n";
        lastRow = e.row;
    }
    size_t count = part.CellCount();
    for (uint32_t i = 0; i < count; i += 997) {
        if (part.Entry(i).type == 2) {
            part.SetNumber(i, i * 0.25);
        }
    }
    if (count > 0) {
        part.AddNumber(static_cast<int32_t>(part.Entry(static_cast<uint32_t>(count / 2)).row), 9, 1.5);
        part.AddNumber(static_cast<int32_t>(lastRow + 2), 3, 2.5);
    }
    std::string written = part.Serialize();
    out << "written " << written.size() << " bytes, " << std::hash<std::string>{}(written) << "\n";
    return out.str();
}

// What reading gives: the dump, or the refusal of the part (a Failure) or the damage found in it.
std::string Outcome(const std::function<std::unique_ptr<SheetPart>()>& read) {
    try {
        std::unique_ptr<SheetPart> part = read();
        return "read\n" + Dump(*part);
    } catch (const host::Failure& failure) {
        return std::string("refused: ") + failure.what();
    } catch (const host::Damage& damage) {
        return std::string("damaged: ") + damage.what();
    }
}

// Where the part's entry lies in the zip: its local header and its central directory record.
struct EntryPlace {
    size_t local;
    size_t central;
    size_t data;
    uint32_t compressedSize;
};

uint32_t U32At(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    }
    return value;
}

uint16_t U16At(const std::string& bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8));
}

EntryPlace Place(const std::string& zip) {
    EntryPlace place{};
    for (size_t at = zip.find(std::string("PK\3\4", 4)); at != std::string::npos;
         at = zip.find(std::string("PK\3\4", 4), at + 1)) {
        if (zip.compare(at + 30, kPart.size(), kPart) == 0 && U16At(zip, at + 26) == kPart.size()) {
            place.local = at;
            place.compressedSize = U32At(zip, at + 18);
            place.data = at + 30 + kPart.size() + U16At(zip, at + 28);
            break;
        }
    }
    place.central = zip.find(std::string("PK\1\2", 4));
    while (zip.compare(place.central + 46, kPart.size(), kPart) != 0) {
        place.central = zip.find(std::string("PK\1\2", 4), place.central + 1);
    }
    return place;
}

void DamageStream(std::string& zip) {
    EntryPlace place = Place(zip);
    for (size_t i = 0; i < 16; ++i) {
        zip[place.data + place.compressedSize / 2 + i] ^= 0x5A;
    }
}

void LoseStreamEnd(std::string& zip) {
    EntryPlace place = Place(zip);
    std::fill_n(zip.begin() + static_cast<std::ptrdiff_t>(place.data + place.compressedSize / 2),
                place.compressedSize - place.compressedSize / 2, '\0');
}

void WrongChecksum(std::string& zip) {
    EntryPlace place = Place(zip);
    zip[place.local + 14] ^= 1;
    zip[place.central + 16] ^= 1;
}

struct Case {
    const char* name;
    std::string part;
    uint64_t step = SheetPart::kReadStep;
    std::function<void(std::string&)> damage = {};
    std::string outcome = "read";  // how the dumps begin
    bool stored = false;
};

TEST(XlsbSheetInflating, ReadAsItComesGivesWhatReadingWholeGives) {
    const std::string large = LargeSheet();
    const std::string ends = Rec(146) + Rec(130);
    const std::string cells = large.substr(0, large.size() - ends.size());
    auto backwardsAt = [&](int32_t row) {
        std::string out = cells;
        return out.insert(out.find(Row(row).substr(0, 6)), Row(3) + RkCell(1, Rk(3))) + ends;
    };
    const std::string decompress = "refused";  // by the archive, naming the file and the part
    const std::vector<Case> cases = {
        {"a large sheet", large},
        {"many small steps", large, 4096},
        {"one step past its end", large, uint64_t{1} << 30},
        {"a sheet of several steps with no cells", Sheet(Padding(size_t{5} << 20))},
        {"records cut at each step's end, steps of 64 KiB", CutAtEachStep(uint64_t{64} << 10), uint64_t{64} << 10},
        {"records cut at each step's end, steps of 1 MiB", CutAtEachStep(SheetPart::kReadStep)},
        {"records cut at each step's end, steps of 1 byte", CutAtEachStep(uint64_t{64} << 10), 1},
        {"a record cut short by the part's end",
         cells.substr(0, cells.size() - 3),
         SheetPart::kReadStep,
         {},
         "damaged: the record at byte"},
        {"a record header cut short by the part's end",
         cells + Rec(146) + "\x82",
         4096,
         {},
         "damaged: a record header at byte"},
        {"a record claiming more than the part holds",
         cells + Rec(146) + std::string("\x82\x01\xFF\xFF\x7F", 5) + std::string(100, '\0'),
         SheetPart::kReadStep,
         {},
         "damaged: the record at byte"},
        {"rows out of order in the middle",
         backwardsAt(20000),
         SheetPart::kReadStep,
         {},
         "damaged: the rows are out of order"},
        {"a damaged deflate stream", large, SheetPart::kReadStep, DamageStream, decompress},
        {"the deflate stream's second half lost", large, SheetPart::kReadStep, LoseStreamEnd, decompress},
        {"a checksum that fails", large, SheetPart::kReadStep, WrongChecksum, decompress},
        // The records go wrong long before the end shows the part damaged: the archive's refusal.
        {"rows out of order near the start and a checksum that fails", backwardsAt(50), SheetPart::kReadStep,
         WrongChecksum, decompress},
        {"a small part, read whole", LargeSheet(size_t{1} << 20)},
        {"a stored part, read whole", large, 4096, {}, "read", true},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        testing_support::TempFolder folder;
        std::string path = folder / "book.xlsb";
        testing_support::WriteZip(path, {{kPart, item.part}}, item.stored);
        if (item.damage) {
            std::string zip = testing_support::ReadFile(path);
            item.damage(zip);
            testing_support::WriteFile(path, zip);
        }
        host::ZipPackage package(std::make_unique<host::OpenedFile>(path), {});
        std::string whole = Outcome([&] { return std::make_unique<SheetPart>(package.Read(kPart), kContext); });
        std::string inflating = Outcome([&] {
            std::unique_ptr<host::InflatingPart> source = package.ReadInflating(kPart);
            return std::make_unique<SheetPart>(*source, kContext, item.step);
        });
        EXPECT_EQ(testing_support::FirstDifference(inflating, whole), "");
        EXPECT_EQ(inflating.rfind(item.outcome, 0), 0u) << inflating.substr(0, 300);
        if (item.outcome == decompress) {
            std::string says = "\"" + path + "\" is damaged and cannot be read: the part \"" + kPart +
                               "\" does not decompress to what the archive records.";
            EXPECT_NE(inflating.find(says), std::string::npos) << inflating;
        }
    }
}

// Through the host: a large sheet read as it is inflated shows its cells and saves a change; the
// same sheet with its stream or its records damaged is refused, naming the file and the part or
// the sheet.
TEST(XlsbSheetInflating, ALargeSheetOfAWorkbookIsConvertedOrRefused) {
    RawBook book;
    book.sharedStrings = {"a", "b", "c", "d"};
    book.xfNumFmts = {0, 0};
    std::string cells;
    int32_t row = 1;
    AddRows(cells, row, kLarge);
    const int32_t last = row - 1;
    book.sheets = {{"Big", cells, 0, {}}};
    testing_support::TempFolder folder;
    host::FileHost hostClass;
    std::string path = folder / "big.xlsb";
    testing_support::WriteZip(path, BookParts(book));
    for (double value : {0.0, 2.54}) {
        auto app = hostClass.CreateObject();
        auto opened = app->Workbooks().Open(path);
        auto sheet = opened->Worksheets()[0];
        EXPECT_EQ(sheet->Cells(last - 1, 2).Stored().number, (last - 1) * 0.5);
        if (value == 0) {
            EXPECT_EQ(sheet->Cells(last, 1).Stored().number, last);
            sheet->Cells(last, 1).SetValue(2.54);
            opened->Save();
        } else {
            EXPECT_EQ(sheet->Cells(last, 1).Stored().number, value);
        }
        app->Quit();
    }

    std::string damaged = folder / "damaged.xlsb";
    testing_support::WriteZip(damaged, BookParts(book));
    std::string zip = testing_support::ReadFile(damaged);
    DamageStream(zip);
    testing_support::WriteFile(damaged, zip);
    corpus_test::ExpectRefused(hostClass, damaged,
                               "is damaged and cannot be read: the part \"" + kPart + "\" does not decompress");
    std::string backwards = folder / "backwards.xlsb";
    book.sheets[0].cells.insert(cells.find(Row(last - 10).substr(0, 6)), Row(3) + RkCell(1, Rk(3)));
    testing_support::WriteZip(backwards, BookParts(book));
    corpus_test::ExpectRefused(hostClass, backwards, "on the sheet \"Big\", the rows are out of order at row 3");
}

}  // namespace
