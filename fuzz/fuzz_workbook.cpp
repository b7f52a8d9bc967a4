/*
 * Gives the workbook fuzzers a scratch file and a snapshot of an open workbook. Every
 * ScratchWorkbook shares one temporary folder, made on first construction and removed at exit, and
 * one file in it. Write truncates and refills that file, and Read returns its bytes.
 * ReadEverything walks each sheet's used rectangle, records present cells and checks that their
 * texts are UTF-8. SameStored then compares two such snapshots.
 */
#include "fuzz_workbook.h"

#include <unistd.h>

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz_check.h"

namespace fuzz {

namespace {

// Empty until the first ScratchWorkbook is built. Every later instance reuses it, so all instances
// share one folder and one path.
std::string g_folder;

void RemoveFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
}

}  // namespace

ScratchWorkbook::ScratchWorkbook() {
    if (g_folder.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-fuzz-XXXXXX").string();
        // mkdtemp fills in the trailing XXXXXX in place, so it needs the string's own writable
        // buffer.
        g_folder = mkdtemp(pattern.data());
        // Registered only once, together with the folder's creation, so the folder is removed a
        // single time at exit.
        std::atexit(RemoveFolder);
    }
    m_path = g_folder + "/book.xlsx";
}

void ScratchWorkbook::Write(const uint8_t* data, size_t size) const {
    // trunc drops whatever the previous input left, so a shorter input never keeps the tail of a
    // longer one.
    std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::string ScratchWorkbook::Read() const {
    std::ifstream in(m_path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<SeenSheet> ReadEverything(host::Workbook& book) {
    std::vector<SeenSheet> seen;
    for (const std::shared_ptr<host::Worksheet>& sheet : book.Worksheets()) {
        SeenSheet& sheetSeen = seen.emplace_back();
        sheetSeen.name = sheet->Name();
        Require(IsValidUtf8(sheetSeen.name), "sheet names are UTF-8");
        std::optional<host::Rect> used = sheet->UsedRect();
        if (!used) {
            continue;
        }
        // Only cells inside the used rectangle are visited; the Require below checks that each
        // reported cell really lies there.
        sheet->ForEachPresentCell(*used, [&](host::Cell& cell) {
            SeenCell cellSeen{cell.Row(), cell.Column(), cell.Stored(), cell.Text()};
            Require(used->Contains(cellSeen.row, cellSeen.column), "a present cell lies in the used range");
            Require(IsValidUtf8(cellSeen.text), "a cell's text is UTF-8");
            Require(IsValidUtf8(cellSeen.stored.text), "a cell's stored text is UTF-8");
            sheetSeen.cells.push_back(std::move(cellSeen));
        });
    }
    book.ActiveSheet();
    return seen;
}

bool SameStored(const host::StoredValue& a, const host::StoredValue& b) {
    return a.kind == b.kind && a.formula == b.formula &&
           std::bit_cast<uint64_t>(a.number) == std::bit_cast<uint64_t>(b.number) && a.text == b.text;
}

}  // namespace fuzz
