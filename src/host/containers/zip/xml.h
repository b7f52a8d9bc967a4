// Reading and writing the XML of package parts: a thin layer over expat that reports events with
// their byte offsets, so that callers can splice a part instead of re-serialising it.
//
// Parsing is namespace-aware. Document type declarations are refused outright: a workbook part
// never needs one, and refusing them rules out entity expansion attacks.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/files/damage.h"

struct XML_ParserStruct;

namespace host {

// The namespaces of SpreadsheetML, in its transitional and its strict flavour.
inline constexpr std::string_view kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr std::string_view kStrictMainNs = "http://purl.oclc.org/ooxml/spreadsheetml/main";
inline constexpr std::string_view kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view kStrictRelNs = "http://purl.oclc.org/ooxml/officeDocument/relationships";

// An element or attribute name as expat reports it: namespace URI, local name and prefix.
struct XmlName {
    std::string_view uri;
    std::string_view local;
    std::string_view prefix;

    static XmlName Split(const char* raw);
    // "x:c" or "c": the name as written.
    std::string Qualified() const;
    bool IsMain(std::string_view name) const { return local == name && (uri == kMainNs || uri == kStrictMainNs); }
    bool IsRel(std::string_view name) const { return local == name && (uri == kRelNs || uri == kStrictRelNs); }
};

// A malformed part: where and why.
class XmlError : public Damage {
public:
    XmlError(uint64_t offset, const std::string& message) : Damage(message, Kind::Xml), m_offset(offset) {}
    uint64_t Offset() const { return m_offset; }

private:
    uint64_t m_offset;
};

class XmlNamespaces;

class XmlReader {
public:
    // How handlers get names: expanded by expat, as XmlName::Split takes them apart (the default),
    // or as written ("table:table-cell"), for the handlers to resolve with ElementName() and
    // AttributeName(). Expat's expansion costs as much again as the rest of the parse on parts
    // whose elements carry many prefixed attributes; as written, the reader keeps the namespaces
    // in scope itself, makes the same checks and leaves the declarations out of the attributes.
    enum class Names { Expanded, AsWritten };

    explicit XmlReader(Names names = Names::Expanded);
    virtual ~XmlReader();
    XmlReader(const XmlReader&) = delete;
    XmlReader& operator=(const XmlReader&) = delete;

    // Parses the whole document, calling the handlers below. Throws XmlError.
    void Parse(std::string_view document) { Parse({document}); }
    // The same for a document given in consecutive pieces; offsets count from the first.
    void Parse(std::initializer_list<std::string_view> pieces);

protected:
    // attributes: name, value, name, value, ..., null; names as for XmlName::Split.
    virtual void OnStart(const char* name, const char** attributes) = 0;
    virtual void OnEnd(const char* name) = 0;
    virtual void OnText(std::string_view) {}
    // A namespace declared on the element whose OnStart comes next.
    virtual void OnNamespace(const char* /*prefix*/, const char* /*uri*/) {}

    // With names as written, during a handler: the name of an element (in the default namespace
    // when it has no prefix) or of an attribute (in none), taken apart as XmlName::Split does.
    XmlName ElementName(const char* name) const;
    XmlName AttributeName(const char* name) const;

    // During a handler: where the current event's markup starts in the document, and its length
    // (0 for the end of an empty element, which has no markup of its own).
    uint64_t EventOffset() const;
    uint64_t EventLength() const;
    uint64_t EventLine() const;
    // Ends the parse with an XmlError carrying message.
    void Fail(const std::string& message);
    // Ends the parse early without an error.
    void Stop();

    // Asks for text events (off by default: most parts need none, and they cost).
    void WantText(bool want);

private:
    static void StartThunk(void* self, const char* name, const char** attributes);
    static void EndThunk(void* self, const char* name);
    static void TextThunk(void* self, const char* text, int length);
    static void NamespaceThunk(void* self, const char* prefix, const char* uri);
    static void DoctypeThunk(void* self, const char*, const char*, const char*, int);

    XML_ParserStruct* m_parser;
    std::unique_ptr<XmlNamespaces> m_namespaces;  // names as written only
    std::string m_failure;
    bool m_stopped = false;
};

// Escapes text for element content.
void AppendEscapedText(std::string& out, std::string_view text);
// Escapes text for an attribute value in double quotes, keeping whitespace characters intact.
void AppendEscapedAttribute(std::string& out, std::string_view value);
// ` name="value"` for an attribute as reported by expat (prefix kept).
void AppendAttribute(std::string& out, const char* rawName, std::string_view value);

}  // namespace host
