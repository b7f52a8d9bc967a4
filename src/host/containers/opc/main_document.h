// The main document of an Office Open XML package: the part its officeDocument relationship
// names, and that part's content type, which says what the package is (a workbook in XML or in
// binary records, a Word document, ...).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "host/containers/opc/relationships.h"
#include "host/files/refusal.h"
#include "host/containers/zip/xml.h"
#include "host/containers/zip/package.h"

namespace host {

inline constexpr char kContentTypesPart[] = "[Content_Types].xml";

struct MainDocument {
    std::string part;  // "xl/workbook.xml"
    std::string type;  // its content type
    ContentTypes contentTypes;
};

// Fails with a refusal naming the file when the package is no Office package or its package
// parts are damaged.
MainDocument FindMainDocument(const ZipPackage& package);

// "it is a Word document" and the like, for a refusal of a package that holds no workbook.
std::string KindOfOfficeType(const std::string& type);

// Runs parse on a part's bytes; what it throws for malformed content becomes a refusal that names
// the file and the part.
template <typename Parse>
auto ParsePackagePart(const std::string& path, const std::string& part, std::string_view bytes, Parse&& parse) {
    try {
        return parse(bytes);
    } catch (const XmlError& error) {
        throw refusal::Damaged(path, "the part \"" + part + "\" is not valid XML (" + error.what() + ")");
    } catch (const Failure&) {
        throw;
    } catch (const std::runtime_error& error) {
        throw refusal::Damaged(path, "the part \"" + part + "\" is not valid (" + error.what() + ")");
    }
}

}  // namespace host
