// What the workbooks of the Office package formats (.xlsx, .xlsb) do alike over their sheets
// (PackageWorksheet): list them, and save the changed ones with what goes with them.
//
// Book is a WorkbookPackageBook (package_book.h) whose workbook part has sheets (each with name and
// relationshipId), activeTab and FullCalcOnLoad().
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/containers/opc/package_book.h"
#include "host/files/refusal.h"

namespace host {

// The worksheets of the workbook in tab order, and the active one (null when the active sheet is
// no worksheet).
template <typename Sheet, typename Book>
void ListWorksheets(const std::shared_ptr<Book>& book, std::vector<std::shared_ptr<Sheet>>& sheets,
                    std::shared_ptr<Sheet>& active) {
    std::map<std::string, std::string> owners;  // sheet by part
    for (size_t tab = 0; tab < book->workbook.sheets.size(); ++tab) {
        const auto& entry = book->workbook.sheets[tab];
        if (std::optional<std::string> part = book->WorksheetPart(entry.name, entry.relationshipId)) {
            // Two sheets on one part would convert its cells twice over.
            if (auto [owner, added] = owners.emplace(*part, entry.name); !added) {
                throw refusal::Damaged(book->path, "the sheets \"" + owner->second + "\" and \"" + entry.name +
                                                       "\" are one part, \"" + *part + "\"");
            }
            auto sheet = std::make_shared<Sheet>(book, entry.name, *part);
            sheets.push_back(sheet);
            if (tab == book->workbook.activeTab) {
                active = sheet;
            }
        }
    }
}

// Whether any formula lies in the workbook (reading the sheets not read yet).
template <typename Sheet, typename Book>
bool HoldsFormulas(const Book& book, const std::vector<std::shared_ptr<Sheet>>& sheets) {
    return book.RelationshipOfType("calcChain") ||
           std::any_of(sheets.begin(), sheets.end(), [](const auto& sheet) { return sheet->HoldsFormulas(); });
}

// Writes the changed sheets to the workbook's own file (copy empty) or to a copy, with what goes
// with them: a request to recalculate on load when the workbook holds formulas, the calculation
// chain removed once a formula became a number, and what alsoForSheet adds for each changed sheet.
// Nothing is written when no sheet changed.
template <typename Sheet, typename Book>
void SavePackage(Book& book, const std::vector<std::shared_ptr<Sheet>>& sheets, const std::string& copy,
                 const std::function<void(PackageEdits&, Sheet&)>& alsoForSheet = {}) {
    std::vector<Sheet*> dirty;
    bool formulaReplaced = false;
    for (const auto& sheet : sheets) {
        if (sheet->Dirty()) {
            dirty.push_back(sheet.get());
            formulaReplaced = formulaReplaced || sheet->FormulaReplaced();
        }
    }
    if (dirty.empty()) {
        if (!copy.empty()) {
            book.package->SaveCopyAs(copy, {}, {});
        }
        return;  // nothing to write: the file stays byte for byte as it is
    }
    if (copy.empty()) {
        book.package->AnnounceSave();
    }
    // Smallest first: each sheet's parsed form is gone before the next, larger one is copied.
    std::stable_sort(dirty.begin(), dirty.end(), [&book](Sheet* a, Sheet* b) {
        return book.package->Size(a->PartName()) < book.package->Size(b->PartName());
    });
    PackageEdits edits(book);
    edits.CheckWorkbookPartWith([](std::string_view bytes) { Book::ParseWorkbook(bytes); });
    for (Sheet* sheet : dirty) {
        edits.Replace(sheet->PartName(), &sheet->Pending(book.options.deflate));
        if (alsoForSheet) {
            alsoForSheet(edits, *sheet);
        }
    }
    if (HoldsFormulas(book, sheets)) {
        // Converted cells feed formulas: have the application recalculate them when it opens the file.
        if (auto edit = book.workbook.FullCalcOnLoad()) {
            edits.Splice(book.workbookPartName, {*edit});
        }
    }
    if (const Relationship* chain = book.RelationshipOfType("calcChain"); formulaReplaced && chain) {
        // The calculation chain lists formula cells; one that now holds a number would make the
        // application report the file as damaged. It rebuilds the chain itself.
        edits.Remove(book.workbookRelsName, *chain);
    }
    edits.Save(copy);
    if (!copy.empty()) {
        return;  // the workbook's own file is as it was, so its changes are still unsaved
    }
    for (Sheet* sheet : dirty) {
        sheet->ReleasePending();
    }
    // Offsets in edited workbook-level parts have moved; read them again from the new file. Parts
    // the save left as they were read the same.
    if (edits.EditsOtherParts()) {
        book.Load();
    }
}

}  // namespace host
