/*
 * PackageBook locates a workbook's main part and reads its relationships. PackageEdits collects
 * byte splices per part and parts to delete, and writes them all at Save. LoadPackageParts has to
 * run first, since RelationshipOfType and WorksheetPart look only at the relationships it parsed.
 */
#include "host/opc/package_book.h"

#include "host/refusal.h"

namespace host {

MainDocument PackageBook::LoadPackageParts() {
    MainDocument main = FindMainDocument(*package);
    contentTypes = main.contentTypes;
    workbookPartName = main.part;
    if (!package->Has(workbookPartName)) {
        throw refusal::Damaged(path, "its workbook part (" + workbookPartName + ") is missing");
    }
    workbookRelsName = RelationshipsPartOf(workbookPartName);
    if (!package->Has(workbookRelsName)) {
        throw refusal::Damaged(path, "the workbook's relationships (" + workbookRelsName + ") are missing");
    }
    workbookRels = ParsePackagePart(path, workbookRelsName, package->Read(workbookRelsName),
                                    [this](std::string_view xml) { return ParseRelationships(xml, workbookPartName); });
    return main;
}

const Relationship* PackageBook::RelationshipOfType(const std::string& type) const {
    for (const auto& rel : workbookRels) {
        // Returns the first internal match; external relationships are skipped.
        if (rel.type == type && !rel.external) {
            return &rel;
        }
    }
    return nullptr;
}

std::optional<std::string> PackageBook::WorksheetPart(const std::string& sheetName,
                                                      const std::string& relationshipId) const {
    const Relationship* rel = nullptr;
    // The loop does not stop at a match, so when ids repeat the last one wins.
    for (const auto& candidate : workbookRels) {
        if (candidate.id == relationshipId) {
            rel = &candidate;
        }
    }
    if (!rel) {
        throw refusal::Damaged(path, "the sheet \"" + sheetName + "\" has no part");
    }
    if (rel->type != "worksheet") {
        return std::nullopt;  // chart sheets, dialog sheets and macro sheets are not worksheets
    }
    if (!package->Has(rel->target)) {
        throw refusal::Damaged(path, "the part of the sheet \"" + sheetName + "\" is missing");
    }
    return rel->target;
}

void PackageEdits::Splice(const std::string& part, std::vector<host::Splice> edits) {
    std::vector<host::Splice>& all = m_splices[part];
    // Calls add up in call order, and ApplySplices sorts them by position at Save.
    all.insert(all.end(), edits.begin(), edits.end());
}

void PackageEdits::Remove(const std::string& relsPart, const Relationship& rel) {
    Splice(relsPart, {{rel.span.begin, rel.span.end, ""}});
    // Only a target that the package holds is queued for deletion.
    if (m_book.package->Has(rel.target)) {
        m_removed.push_back(rel.target);
    }
    if (const ContentTypes::Entry* entry = m_book.contentTypes.OverrideOf(rel.target)) {
        Splice(kContentTypesPart, {{entry->span.begin, entry->span.end, ""}});
    }
}

void PackageEdits::Save(const std::string& copy) {
    std::map<std::string, Deflated> spliced;
    for (const auto& [part, edits] : m_splices) {
        // Each edited part is rebuilt from the package's current bytes and compressed again.
        // spliced must outlive the call to Save, since replaced holds pointers into it.
        spliced[part] = Deflate(ApplySplices(m_book.package->Read(part), edits), m_book.options.deflate);
    }
    std::map<std::string, const Deflated*> replaced = m_replaced;
    for (const auto& [part, data] : spliced) {
        // A spliced part takes the place of a replaced entry of the same name.
        replaced[part] = &data;
    }
    // An empty copy path saves over the open file.
    if (copy.empty()) {
        m_book.package->Save(replaced, m_removed);
    } else {
        m_book.package->SaveCopyAs(copy, replaced, m_removed);
    }
}

}  // namespace host
