// A scanner of our own for content.xml: the same events, names and byte offsets as the expat
// reader with names as written, for the well-formed markup spreadsheet writers produce. It
// declines anything else (a document type, comments, instructions, CDATA, namespaces declared
// below the root, names beyond ASCII, ...), and the part is then read with expat, which decides.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "host/containers/zip/xml.h"

namespace host::ods {

// What a reader of content.xml is told, as XmlReader's handlers with names as written.
class ContentEvents {
public:
    virtual ~ContentEvents() = default;
    virtual void Start(const char* name, const char** attributes) = 0;
    virtual void End(const char* name) = 0;
    virtual void Text(std::string_view text) = 0;
    // A namespace declared on the root, before its Start.
    virtual void Namespace(const char* prefix, const char* uri) = 0;
};

class ContentScanner {
public:
    explicit ContentScanner(ContentEvents& events);
    ~ContentScanner();
    ContentScanner(const ContentScanner&) = delete;
    ContentScanner& operator=(const ContentScanner&) = delete;

    // Reads a document given in consecutive pieces (offsets count from the first), each cut
    // between two tags. False as soon as it meets what it does not read; the events sent so far
    // are then to be thrown away.
    bool Scan(std::initializer_list<std::string_view> pieces);
    // The same a piece at a time, as they come: each piece ends before a "<" (or the document
    // ends with it). Finished says whether the document has ended whole.
    bool ScanNext(std::string_view piece);
    bool Finished() const;

    // During an event, as XmlReader's: where its markup lies (an empty element's end is 0 long, at
    // the end of its tag), and the names it was given, taken apart.
    uint64_t EventOffset() const { return m_eventOffset; }
    uint64_t EventLength() const { return m_eventLength; }
    XmlName ElementName(const char* name) const;
    XmlName AttributeName(const char* name) const;
    // Text events are sent only when asked for; text is checked all the same.
    void WantText(bool want) { m_wantText = want; }

private:
    class Lexer;
    std::unique_ptr<Lexer> m_lexer;
    uint64_t m_base = 0;  // where the next piece begins
    uint64_t m_eventOffset = 0;
    uint64_t m_eventLength = 0;
    bool m_wantText = false;
};

}  // namespace host::ods
