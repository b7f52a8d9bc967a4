/*
 * Reads the package's relationship parts and its content types part into plain records, each
 * keeping the byte span of the element it came from. ListReader, an XmlReader subclass, collects
 * the root's direct children that have chosen local names in one namespace, along with their
 * attributes and spans. ParseRelationships and ParseContentTypes then turn those items into
 * Relationship and ContentTypes entries. Internal relationship targets become package part names
 * through ResolvePartName. ContentTypes::TypeOf looks a part up by override first, then by its
 * extension's default, ignoring case in both.
 */
#include "host/containers/opc/relationships.h"

#include <strings.h>
#include <algorithm>
#include <cstring>

#include "host/containers/zip/xml.h"

namespace host {

namespace {

// Both prefixes are stripped from relationship types, so the transitional and strict forms of one
// type give the same short name, such as "worksheet".
constexpr std::string_view kTransitionalTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr std::string_view kStrictTypes = "http://purl.oclc.org/ooxml/officeDocument/relationships/";
constexpr std::string_view kPackageRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view kContentTypesNs = "http://schemas.openxmlformats.org/package/2006/content-types";

bool EqualNoCase(std::string_view a, std::string_view b) {
    // Lengths are compared first, so strncasecmp only runs over two views of equal size and never
    // reads past either one.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Collects the spans of the root's child elements with one local name in one namespace.
class ListReader : public XmlReader {
public:
    ListReader(std::string_view ns, std::vector<std::string_view> names) : m_ns(ns), m_names(std::move(names)) {}

    struct Item {
        std::string name;
        std::vector<std::pair<std::string, std::string>> attributes;
        ElementSpan span;
    };
    std::vector<Item> items;

protected:
    // Depth 1 is the root, which must be in m_ns or parsing fails. Only depth-2 elements with a
    // listed local name become items, and m_open marks that the newest item still waits for its
    // end tag.
    void OnStart(const char* rawName, const char** attributes) override {
        ++m_depth;
        XmlName name = XmlName::Split(rawName);
        if (m_depth == 1) {
            if (name.uri != m_ns) {
                Fail("the root element is not in the expected namespace");
            }
            return;
        }
        if (m_depth != 2 || name.uri != m_ns ||
            std::find(m_names.begin(), m_names.end(), name.local) == m_names.end()) {
            return;
        }
        Item item;
        item.name = std::string(name.local);
        for (const char** a = attributes; *a; a += 2) {
            item.attributes.emplace_back(a[0], a[1]);
        }
        // The start tag's event gives begin and, through its length, startTagEnd; end is filled in
        // by OnEnd.
        item.span.begin = EventOffset();
        item.span.startTagEnd = item.span.begin + EventLength();
        items.push_back(std::move(item));
        m_open = true;
    }

    void OnEnd(const char*) override {
        if (m_depth == 2 && m_open) {
            uint64_t length = EventLength();
            // An end event of length zero comes from a self-closed element such as <Default .../>,
            // so its span ends where its start tag ends.
            items.back().span.end = length == 0 ? items.back().span.startTagEnd : EventOffset() + length;
            m_open = false;
        }
        --m_depth;
    }

private:
    std::string_view m_ns;
    std::vector<std::string_view> m_names;
    int m_depth = 0;
    bool m_open = false;
};

// Returns the first attribute with exactly this name, or an empty view when there is none. The
// view points into the given vector and lives only as long as it does.
std::string_view Find(const std::vector<std::pair<std::string, std::string>>& attributes, std::string_view name) {
    for (const auto& [key, value] : attributes) {
        if (key == name) {
            return value;
        }
    }
    return {};
}

}  // namespace

std::string RelationshipsPartOf(const std::string& part) {
    size_t slash = part.find_last_of('/');
    // A bare name such as "a.xml" gives "_rels/a.xml.rels". The package's "" gives "_rels/.rels".
    if (slash == std::string::npos) {
        return "_rels/" + part + ".rels";
    }
    return part.substr(0, slash + 1) + "_rels/" + part.substr(slash + 1) + ".rels";
}

std::string ResolvePartName(const std::string& sourcePart, std::string_view target) {
    std::string joined;
    // A leading slash makes the target absolute from the package root. Otherwise it is joined to
    // the folder of sourcePart.
    if (!target.empty() && target.front() == '/') {
        joined = std::string(target.substr(1));
    } else {
        size_t slash = sourcePart.find_last_of('/');
        joined = (slash == std::string::npos ? std::string() : sourcePart.substr(0, slash + 1)) + std::string(target);
    }
    std::vector<std::string> segments;
    size_t start = 0;
    // The <= lets the segment after the last slash be handled. Empty and "." segments are skipped,
    // and ".." pops one segment, with nothing to pop at the root. For example, "xl/workbook.xml"
    // with "../docProps/app.xml" gives segments xl, (popped), docProps, app.xml, which yields
    // "docProps/app.xml".
    while (start <= joined.size()) {
        size_t end = joined.find('/', start);
        if (end == std::string::npos) {
            end = joined.size();
        }
        std::string segment = joined.substr(start, end - start);
        if (segment == "..") {
            if (!segments.empty()) {
                segments.pop_back();
            }
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::string out;
    for (const auto& segment : segments) {
        out += (out.empty() ? "" : "/") + segment;
    }
    return out;
}

std::vector<Relationship> ParseRelationships(std::string_view xml, const std::string& sourcePart) {
    ListReader reader(kPackageRelNs, {"Relationship"});
    reader.Parse(xml);
    std::vector<Relationship> result;
    for (const auto& item : reader.items) {
        Relationship rel;
        rel.id = std::string(Find(item.attributes, "Id"));
        std::string_view type = Find(item.attributes, "Type");
        if (type.substr(0, kTransitionalTypes.size()) == kTransitionalTypes) {
            rel.type = std::string(type.substr(kTransitionalTypes.size()));
        } else if (type.substr(0, kStrictTypes.size()) == kStrictTypes) {
            rel.type = std::string(type.substr(kStrictTypes.size()));
        } else {
            rel.type = std::string(type);
        }
        // Only the exact value "External" counts. External targets are kept as written, since they
        // are not part names.
        rel.external = Find(item.attributes, "TargetMode") == "External";
        std::string_view target = Find(item.attributes, "Target");
        rel.target = rel.external ? std::string(target) : ResolvePartName(sourcePart, target);
        rel.span = item.span;
        result.push_back(std::move(rel));
    }
    return result;
}

ContentTypes ParseContentTypes(std::string_view xml) {
    ListReader reader(kContentTypesNs, {"Default", "Override"});
    reader.Parse(xml);
    ContentTypes types;
    for (const auto& item : reader.items) {
        ContentTypes::Entry entry;
        entry.type = std::string(Find(item.attributes, "ContentType"));
        entry.span = item.span;
        if (item.name == "Default") {
            entry.key = std::string(Find(item.attributes, "Extension"));
            types.defaults.push_back(std::move(entry));
        } else {
            // Override part names lose their leading slash so that they compare with the names
            // ResolvePartName yields.
            std::string_view part = Find(item.attributes, "PartName");
            if (!part.empty() && part.front() == '/') {
                part.remove_prefix(1);
            }
            entry.key = std::string(part);
            types.overrides.push_back(std::move(entry));
        }
    }
    return types;
}

const ContentTypes::Entry* ContentTypes::OverrideOf(const std::string& part) const {
    for (const auto& entry : overrides) {
        if (EqualNoCase(entry.key, part)) {
            return &entry;
        }
    }
    return nullptr;
}

std::string ContentTypes::TypeOf(const std::string& part) const {
    if (const Entry* entry = OverrideOf(part)) {
        return entry->type;
    }
    // The dot is sought in the whole name, so "xl/a.XML" matches a Default of "xml". A name with
    // no dot gives an empty extension. When neither an override nor a default matches, the result
    // is an empty string.
    size_t dot = part.find_last_of('.');
    std::string_view extension = dot == std::string::npos ? std::string_view() : std::string_view(part).substr(dot + 1);
    for (const auto& entry : defaults) {
        if (EqualNoCase(entry.key, extension)) {
            return entry.type;
        }
    }
    return {};
}

}  // namespace host
