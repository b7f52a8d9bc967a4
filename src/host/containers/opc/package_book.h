// What the workbooks of the Office package formats (.xlsx, .xlsb) share: the package, its content
// types and the main part's relationships, and the edits with which a save writes the package
// again: changed parts replaced, small parts spliced, parts removed together with the
// relationships that name them and their content types.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/containers/opc/main_document.h"
#include "host/containers/opc/relationships.h"
#include "host/containers/zip/package.h"
#include "host/containers/zip/package_part.h"
#include "host/containers/zip/splice.h"
#include "host/files/open_options.h"

namespace host {

struct PackageBook {
    std::string path;
    OpenOptions options;
    std::unique_ptr<ZipPackage> package;
    std::string workbookPartName;
    std::string workbookRelsName;
    std::vector<Relationship> workbookRels;
    ContentTypes contentTypes;

    // Takes the main part (found now unless given) and its content types, and reads the main
    // part's relationships. Fails with a refusal naming the file when they are missing or damaged.
    void LoadPackageParts(std::optional<MainDocument> found = std::nullopt);
    // The first internal relationship of the main part with this type; null when there is none.
    const Relationship* RelationshipOfType(const std::string& type) const;
    // Parses into part the part that the main part's relationship of this type names (shared
    // strings, styles); leaves it as it is when there is none or the package lacks it.
    template <typename Part, typename Parse>
    void ReadRelatedPart(const std::string& type, Part& part, Parse&& parse) const {
        if (const Relationship* rel = RelationshipOfType(type); rel && package->Has(rel->target)) {
            part = ParsePackagePart(path, rel->target, package->Read(rel->target), std::forward<Parse>(parse));
        }
    }
    // The worksheet part of a sheet by its relationship id; none for a chart sheet, a dialog sheet
    // or a macro sheet. Fails with a refusal when the sheet has no part.
    std::optional<std::string> WorksheetPart(const std::string& sheetName, const std::string& relationshipId) const;
};

// A PackageBook and its workbook part, which parse reads: the book that ListWorksheets and
// SavePackage (package_workbook.h) work on, with the format's own parts added.
template <typename WorkbookPart, WorkbookPart (*parse)(std::string_view)>
struct WorkbookPackageBook : PackageBook {
    WorkbookPart workbook;

    static WorkbookPart ParseWorkbook(std::string_view bytes) { return parse(bytes); }

    // Reads the package's parts and the workbook part; again after a save, from the new file.
    void Load(std::optional<MainDocument> found = std::nullopt) {
        LoadPackageParts(std::move(found));
        workbook = ParsePackagePart(path, workbookPartName, package->Read(workbookPartName), parse);
    }
};

// The new content of a package being saved.
class PackageEdits {
public:
    explicit PackageEdits(PackageBook& book) : m_book(book) {}

    // part is written as data (already deflated), which must live until Save.
    void Replace(const std::string& part, const Deflated* data) { m_replaced[part] = data; }
    // A small part is written with these edits.
    void Splice(const std::string& part, std::vector<host::Splice> edits);
    // The part a relationship of relsPart names goes, with that relationship and its content type.
    void Remove(const std::string& relsPart, const Relationship& rel);
    // How the format reads its workbook part, so that the save can read a rewritten one back.
    void CheckWorkbookPartWith(std::function<void(std::string_view)> parse) { m_parseWorkbook = std::move(parse); }
    // Writes the workbook's own file (copy empty) or a copy of it. Every part it splices is read
    // back first, as its reader will read it; one that does not read fails the save before a byte
    // is written.
    void Save(const std::string& copy);
    // Whether any part besides the replaced ones is edited or removed.
    bool EditsOtherParts() const { return !m_splices.empty() || !m_removed.empty(); }

private:
    void CheckRewritten(const std::string& part, std::string_view bytes) const;

    std::function<void(std::string_view)> m_parseWorkbook;
    PackageBook& m_book;
    std::map<std::string, const Deflated*> m_replaced;
    std::map<std::string, std::vector<host::Splice>> m_splices;
    std::vector<std::string> m_removed;
};

}  // namespace host
