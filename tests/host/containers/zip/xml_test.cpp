// A reader that gets names as written resolves them itself: it must see every element and attribute
// in the namespace expat's own expansion puts it in, and refuse what that expansion refuses.
#include "host/containers/zip/xml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::XmlName;
using host::XmlReader;

// Every event as one line, names as {uri}local|prefix.
class Recorder : public XmlReader {
public:
    explicit Recorder(Names names) : XmlReader(names), m_names(names) {}
    std::string events;

protected:
    void OnStart(const char* raw, const char** attributes) override {
        events += "<" + Text(Name(raw, true));
        for (const char** a = attributes; *a; a += 2) {
            events += " " + Text(Name(a[0], false)) + "=" + a[1];
        }
        events += "\n";
    }
    void OnEnd(const char* raw) override { events += "</" + Text(Name(raw, true)) + "\n"; }
    void OnNamespace(const char* prefix, const char* uri) override {
        events += std::string("xmlns ") + prefix + "=" + uri + "\n";
    }

private:
    XmlName Name(const char* raw, bool element) const {
        if (m_names == Names::Expanded) {
            return XmlName::Split(raw);
        }
        return element ? ElementName(raw) : AttributeName(raw);
    }
    static std::string Text(const XmlName& name) {
        return "{" + std::string(name.uri) + "}" + std::string(name.local) + "|" + std::string(name.prefix);
    }

    Names m_names;
};

std::string Outcome(XmlReader::Names names, const std::string& document) {
    Recorder reader(names);
    try {
        reader.Parse(document);
    } catch (const host::XmlError& error) {
        return std::string("error: ") + error.what();
    }
    return reader.events;
}

TEST(XmlNamesAsWritten, ResolveAndRefuseAsExpatsExpansionDoes) {
    const std::string documents[] = {
        // Default namespace and its scope; unprefixed attributes are in no namespace.
        R"(<a xmlns="u1" xmlns:p="u2" p:x="1" y="2"><p:b p:z="3"/><c xmlns="u3"><d/></c><e/></a>)",
        // A prefix bound again inside, and its first binding back after.
        R"(<p:a xmlns:p="u1"><p:b xmlns:p="u2" p:x="1"/><p:c p:y="2"/></p:a>)",
        // Declarations among other attributes keep their order; the element uses its own.
        R"(<q:a x="1" xmlns:q="u" q:y="2" z="3"><q:b/></q:a>)",
        R"(<a xml:lang="en" xmlns:xml="http://www.w3.org/XML/1998/namespace"/>)",
        R"(<a xmlns="u" xmlns:p="u" x="1" p:x="2"/>)",
        R"(<a xmlns:p="u" xmlns:q="u" p:x="1" q:y="2"/>)",
        R"(<a xmlns:p="u"><b xmlns=""/></a>)",
        // Refused: unbound prefixes, one attribute twice, reserved prefixes and namespaces.
        R"(<a><q:b/></a>)",
        R"(<a q:x="1"/>)",
        R"(<a><b xmlns:p="u"/><p:c/></a>)",
        R"(<a xmlns:p="u" xmlns:q="u" p:x="1" q:x="2"/>)",
        R"(<a xmlns:p="u"><b xmlns:p=""/></a>)",
        R"(<a xmlns:xml="urn:other"/>)",
        R"(<a xmlns:p="http://www.w3.org/XML/1998/namespace"/>)",
        R"(<a xmlns:xmlns="urn:x"/>)",
        R"(<a xmlns:p="http://www.w3.org/2000/xmlns/"/>)",
        R"(<a xmlns="http://www.w3.org/XML/1998/namespace"/>)",
    };
    for (const std::string& document : documents) {
        SCOPED_TRACE(document);
        EXPECT_EQ(Outcome(XmlReader::Names::AsWritten, document), Outcome(XmlReader::Names::Expanded, document));
    }
    EXPECT_EQ(Outcome(XmlReader::Names::AsWritten, "<a>\n<q:b/></a>"), "error: unbound prefix at line 2");
    EXPECT_EQ(Outcome(XmlReader::Names::AsWritten, R"(<a xmlns:p="u" xmlns:q="u" p:x="1" q:x="2"/>)"),
              "error: duplicate attribute at line 1");
}

}  // namespace
