/*
 * Gives a package workbook its package-level parts and collects the edits of a save.
 * LoadPackageParts must run first, since the other methods read the part name, relationships and
 * content types it fills in. PackageEdits gathers splices per part, removed parts and replaced
 * parts; Save applies and checks every splice before one package write takes them all.
 */
#include "host/containers/opc/package_book.h"

#include <algorithm>

#include "host/containers/zip/xml.h"
#include "host/files/refusal.h"

namespace host {

namespace {

// Reads a part through without looking at it: only whether it is well-formed XML.
class WellFormed : public XmlReader {
protected:
    void OnStart(const char*, const char**) override {}
    void OnEnd(const char*) override {}
};

}  // namespace

void PackageBook::LoadPackageParts(std::optional<MainDocument> found) {
    // A main document the caller already found is used as it is; otherwise the content types and
    // package relationships are read here.
    MainDocument main = found ? std::move(*found) : FindMainDocument(*package);
    contentTypes = std::move(main.contentTypes);
    workbookPartName = std::move(main.part);
    if (!package->Has(workbookPartName)) {
        throw refusal::Damaged(path, "its workbook part (" + workbookPartName + ") is missing");
    }
    workbookRelsName = RelationshipsPartOf(workbookPartName);
    if (!package->Has(workbookRelsName)) {
        throw refusal::Damaged(path, "the workbook's relationships (" + workbookRelsName + ") are missing");
    }
    // The workbook's relationship targets resolve against workbookPartName, which is therefore set
    // before this parse.
    workbookRels = ParsePackagePart(path, workbookRelsName, package->Read(workbookRelsName),
                                    [this](std::string_view xml) { return ParseRelationships(xml, workbookPartName); });
}

const Relationship* PackageBook::RelationshipOfType(const std::string& type) const {
    for (const auto& rel : workbookRels) {
        if (rel.type == type && !rel.external) {
            return &rel;
        }
    }
    return nullptr;
}

std::optional<std::string> PackageBook::WorksheetPart(const std::string& sheetName,
                                                      const std::string& relationshipId) const {
    // No break: when two relationships share the id, the last one is taken.
    const Relationship* rel = nullptr;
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
    // The edits of a part are one set: the same edit asked for twice (the same relationship removed
    // for two sheets) is made once.
    std::vector<host::Splice>& all = m_splices[part];
    for (host::Splice& edit : edits) {
        bool known = std::any_of(all.begin(), all.end(), [&edit](const host::Splice& made) {
            return made.begin == edit.begin && made.end == edit.end && made.text == edit.text;
        });
        // The check runs against every edit recorded for the part so far, across calls; two
        // different edits over one range are both kept.
        if (!known) {
            all.push_back(std::move(edit));
        }
    }
}

void PackageEdits::Remove(const std::string& relsPart, const Relationship& rel) {
    // The relationship's own text span is cut from the relationships part even when its target is
    // missing from the package.
    Splice(relsPart, {{rel.span.begin, rel.span.end, ""}});
    // A target the package lacks is not listed for removal, and one named by two removed
    // relationships is listed once.
    if (m_book.package->Has(rel.target) &&
        std::find(m_removed.begin(), m_removed.end(), rel.target) == m_removed.end()) {
        m_removed.push_back(rel.target);
    }
    if (const ContentTypes::Entry* entry = m_book.contentTypes.OverrideOf(rel.target)) {
        Splice(kContentTypesPart, {{entry->span.begin, entry->span.end, ""}});
    }
}

void PackageEdits::CheckRewritten(const std::string& part, std::string_view bytes) const {
    try {
        // Without a workbook parser the workbook part falls through to the checks by name below; a
        // part matching none of them goes unchecked.
        if (part == m_book.workbookPartName && m_parseWorkbook) {
            m_parseWorkbook(bytes);
        } else if (part == kContentTypesPart) {
            ParseContentTypes(bytes);
        } else if (part.ends_with(".rels")) {
            // "dir/_rels/name.rels" belongs to "dir/name".
            std::string source = part.substr(0, part.size() - 5);
            // Example: xl/_rels/workbook.xml.rels loses .rels to give xl/_rels/workbook.xml, then
            // its last _rels/ to give xl/workbook.xml.
            if (size_t rels = source.rfind("_rels/"); rels != std::string::npos) {
                source.erase(rels, 6);
            }
            ParseRelationships(bytes, source);
        } else if (part.ends_with(".xml")) {
            WellFormed().Parse(bytes);
        }
    } catch (const Damage& error) {
        throw refusal::SaveFailed(
            m_book.path,
            "its part \"" + part + "\" came out unreadable, a fault of this program (" + error.what() + ")");
    }
}

void PackageEdits::Save(const std::string& copy) {
    std::map<std::string, Deflated> spliced;
    for (const auto& [part, edits] : m_splices) {
        std::string bytes;
        try {
            bytes = ApplySplices(m_book.package->Read(part), edits);
        } catch (const SpliceConflict& conflict) {
            throw refusal::SaveFailed(m_book.path, "its changes to the part \"" + part +
                                                       "\" contradict each other, a fault of this program (" +
                                                       conflict.what() + ")");
        }
        // A part that does not read back throws here, before the package is written.
        CheckRewritten(part, bytes);
        spliced[part] = Deflate(bytes, m_book.options.deflate);
    }
    // The merged map stays local, as its pointers into spliced are valid only within this call; a
    // part both replaced and spliced is written with its spliced bytes.
    std::map<std::string, const Deflated*> replaced = m_replaced;
    for (const auto& [part, data] : spliced) {
        replaced[part] = &data;
    }
    if (copy.empty()) {
        m_book.package->Save(replaced, m_removed);
    } else {
        m_book.package->SaveCopyAs(copy, replaced, m_removed);
    }
}

}  // namespace host
