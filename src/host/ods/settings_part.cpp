/*
 * Finds the text of the first config item named ActiveTable in settings.xml with a streaming
 * reader. A matching start tag turns on text collection and the text is gathered into found. The
 * next end tag then stops the parse.
 */
#include "host/ods/settings_part.h"

#include <cstring>

#include "host/containers/zip/xml.h"

namespace host::ods {

namespace {

class ActiveTableReader : public XmlReader {
public:
    std::string found;

protected:
    void OnStart(const char* raw, const char** attributes) override {
        if (XmlName::Split(raw).local != "config-item") {
            return;
        }
        for (const char** a = attributes; *a; a += 2) {
            // Only the name attribute's value is compared; the item's namespace prefix and its
            // type are ignored.
            if (XmlName::Split(a[0]).local == "name" && std::strcmp(a[1], "ActiveTable") == 0) {
                m_inItem = true;
                WantText(true);
            }
        }
    }
    void OnEnd(const char*) override {
        if (m_inItem) {
            Stop();  // the first view's is the one shown
        }
    }
    void OnText(std::string_view text) override {
        if (m_inItem) {
            found += text;
        }
    }

private:
    bool m_inItem = false;
};

}  // namespace

std::string ActiveTableName(std::string_view settingsXml) {
    ActiveTableReader reader;
    reader.Parse(settingsXml);
    return reader.found;
}

}  // namespace host::ods
