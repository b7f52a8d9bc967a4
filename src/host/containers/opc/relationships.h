// Relationship parts (_rels/*.rels) and the content types part ([Content_Types].xml): which part
// is what, and where each entry lies in its part so that it can be removed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/containers/zip/splice.h"

namespace host {

struct Relationship {
    std::string id;
    std::string type;    // the last segment of an officeDocument relationship type ("worksheet")
    std::string target;  // the part name it points to, resolved ("xl/worksheets/sheet1.xml")
    bool external = false;
    ElementSpan span;
};

// Parses a relationships part belonging to sourcePart ("" for the package). Throws XmlError.
std::vector<Relationship> ParseRelationships(std::string_view xml, const std::string& sourcePart);
// "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels"
std::string RelationshipsPartOf(const std::string& part);
// The part name a relative target names from sourcePart, with "." and ".." resolved.
std::string ResolvePartName(const std::string& sourcePart, std::string_view target);

struct ContentTypes {
    struct Entry {
        std::string key;  // extension (Default) or part name without the leading "/" (Override)
        std::string type;
        ElementSpan span;
    };
    std::vector<Entry> defaults;
    std::vector<Entry> overrides;

    std::string TypeOf(const std::string& part) const;
    const Entry* OverrideOf(const std::string& part) const;
};

// Throws XmlError.
ContentTypes ParseContentTypes(std::string_view xml);

}  // namespace host
