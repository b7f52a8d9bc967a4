/*
 * Finds a package's main document by reading the content types part, then the package
 * relationships, and taking the first internal officeDocument relationship with its content type;
 * also words what kind of Office file a content type stands for, for a refusal.
 */
#include "host/containers/opc/main_document.h"

#include <string_view>

#include "host/containers/zip/package_part.h"
#include "host/files/refusal.h"

namespace host {

MainDocument FindMainDocument(const ZipPackage& package) {
    const std::string& path = package.Path();
    if (!package.Has(kContentTypesPart)) {
        throw refusal::NotAWorkbook(path, "it is a zip archive, not an Office document");
    }
    MainDocument main;
    main.contentTypes = ParsePackagePart(path, kContentTypesPart, package.Read(kContentTypesPart),
                                         [](std::string_view xml) { return ParseContentTypes(xml); });
    if (!package.Has("_rels/.rels")) {
        throw refusal::Damaged(path, "the package relationships (_rels/.rels) are missing");
    }
    std::vector<Relationship> rels = ParsePackagePart(path, "_rels/.rels", package.Read("_rels/.rels"),
                                                      [](std::string_view xml) { return ParseRelationships(xml, ""); });
    for (const auto& rel : rels) {
        if (rel.type == "officeDocument" && !rel.external) {
            main.part = rel.target;
            main.type = main.contentTypes.TypeOf(main.part);
            return main;
        }
    }
    throw refusal::NotAWorkbook(path, "the package has no main document");
}

std::string KindOfOfficeType(const std::string& type) {
    // Matched by substring, so any content type containing one of these markers counts; a type
    // matching neither is quoted in full.
    if (type.find("wordprocessingml") != std::string::npos || type.find("ms-word") != std::string::npos) {
        return "it is a Word document";
    }
    if (type.find("presentationml") != std::string::npos || type.find("ms-powerpoint") != std::string::npos) {
        return "it is a PowerPoint presentation";
    }
    return "its main part is of the type \"" + type + "\"";
}

}  // namespace host
