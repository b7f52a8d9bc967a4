/*
 * Reads the workbook part in one pass, tracking depth and a few flags for which depth-2 section is
 * open. It collects the sheets, the first view's active tab, the 1904 date flag, and calcPr's byte
 * span and raw attributes. When calcPr is absent, it records where one would go: before the first
 * child that schema order puts after calcPr, or else before the root's end tag. FullCalcOnLoad
 * uses these offsets to build a Splice that rewrites or inserts calcPr with fullCalcOnLoad set,
 * written with the root's prefix.
 */
#include "host/xlsx/workbook_part.h"

#include <algorithm>
#include <charconv>

#include "host/containers/zip/xml.h"
#include "host/files/damage.h"

namespace host::xlsx {

namespace {

// The children of workbook that come after calcPr, in schema order.
constexpr std::string_view kAfterCalcPr[] = {"oleSize",        "customWorkbookViews", "pivotCaches",
                                             "smartTagPr",     "smartTagTypes",       "webPublishing",
                                             "fileRecoveryPr", "webPublishObjects",   "extLst"};

// Accepts only the two lowercase spellings of a true xsd:boolean, so "TRUE" or "yes" read as
// false.
bool IsTrue(std::string_view value) {
    return value == "1" || value == "true";
}

class WorkbookReader : public XmlReader {
public:
    WorkbookPart part;

protected:
    void OnStart(const char* rawName, const char** attributes) override {
        ++m_depth;
        XmlName name = XmlName::Split(rawName);
        if (m_depth == 1) {
            if (!name.IsMain("workbook")) {
                Fail("the root element is not a workbook");
            }
            part.prefix = std::string(name.prefix);
            return;
        }
        // Depth-2 elements in other namespaces are passed over here, and the depth count still
        // rises so OnEnd stays balanced.
        if (m_depth == 2 && name.uri != kMainNs && name.uri != kStrictMainNs) {
            return;
        }
        if (m_depth == 2 && name.local == "workbookPr") {
            for (const char** a = attributes; *a; a += 2) {
                if (std::string_view(a[0]) == "date1904") {
                    part.date1904 = IsTrue(a[1]);
                }
            }
        } else if (m_depth == 3 && m_inBookViews && name.local == "workbookView" && !m_sawView) {
            m_sawView = true;
            for (const char** a = attributes; *a; a += 2) {
                if (std::string_view(a[0]) == "activeTab") {
                    std::string_view value = a[1];
                    size_t tab = 0;
                    std::from_chars(value.data(), value.data() + value.size(), tab);
                    part.activeTab = tab;
                }
            }
        } else if (m_depth == 2 && name.local == "bookViews") {
            m_inBookViews = true;
        } else if (m_depth == 3 && m_inSheets && name.local == "sheet") {
            // State defaults to visible when the attribute is absent. Name and state must carry no
            // namespace, and the id comes from the relationships namespace.
            SheetEntry sheet;
            sheet.state = "visible";
            for (const char** a = attributes; *a; a += 2) {
                XmlName attribute = XmlName::Split(a[0]);
                if (attribute.uri.empty() && attribute.local == "name") {
                    sheet.name = a[1];
                } else if (attribute.uri.empty() && attribute.local == "state") {
                    sheet.state = a[1];
                } else if (attribute.IsRel("id")) {
                    sheet.relationshipId = a[1];
                }
            }
            part.sheets.push_back(std::move(sheet));
        } else if (m_depth == 2 && name.local == "sheets") {
            m_inSheets = true;
        } else if (m_depth == 2 && name.local == "calcPr") {
            // The start tag's span is recorded now, and OnEnd fills in end once calcPr closes.
            ElementSpan span;
            span.begin = EventOffset();
            span.startTagEnd = span.begin + EventLength();
            part.calcPr = span;
            for (const char** a = attributes; *a; a += 2) {
                part.calcPrAttributes.emplace_back(a[0], a[1]);
            }
            m_inCalcPr = true;
        } else if (m_depth == 2 && !m_insertKnown &&
                   std::find(std::begin(kAfterCalcPr), std::end(kAfterCalcPr), name.local) != std::end(kAfterCalcPr)) {
            part.calcPrInsertAt = EventOffset();
            m_insertKnown = true;
        }
    }

    void OnEnd(const char*) override {
        if (m_depth == 2) {
            m_inBookViews = false;
            m_inSheets = false;
            // A zero-length end event means calcPr was written empty, so it ends with its start
            // tag: <calcPr/> at 500 with length 9 gives end 509.
            if (m_inCalcPr) {
                uint64_t length = EventLength();
                part.calcPr->end = length == 0 ? part.calcPr->startTagEnd : EventOffset() + length;
                m_inCalcPr = false;
            }
        }
        // No follower of calcPr appeared, so the root's end tag is where a new calcPr goes.
        if (m_depth == 1 && !m_insertKnown) {
            part.calcPrInsertAt = EventOffset();
        }
        --m_depth;
    }

private:
    int m_depth = 0;
    bool m_inBookViews = false;
    bool m_sawView = false;
    bool m_inSheets = false;
    bool m_inCalcPr = false;
    bool m_insertKnown = false;
};

}  // namespace

WorkbookPart ParseWorkbookPart(std::string_view xml) {
    WorkbookReader reader;
    reader.Parse(xml);
    if (reader.part.sheets.empty()) {
        throw Damage("the workbook lists no sheets");
    }
    return std::move(reader.part);
}

std::optional<Splice> WorkbookPart::FullCalcOnLoad() const {
    // The root's prefix is reused, so prefix "x" gives "x:calcPr".
    std::string qualified = prefix.empty() ? "calcPr" : prefix + ":calcPr";
    if (!calcPr) {
        // A zero-length splice at calcPrInsertAt inserts a new empty element there.
        return Splice{calcPrInsertAt, calcPrInsertAt, "<" + qualified + " fullCalcOnLoad=\"1\"/>"};
    }
    std::string tag = "<" + qualified;
    bool found = false;
    // The start tag is rebuilt from its attributes in their original order, turning a false
    // fullCalcOnLoad into "1". One that is already true means nothing needs changing.
    for (const auto& [name, value] : calcPrAttributes) {
        if (name == "fullCalcOnLoad") {
            if (value == "1" || value == "true") {
                return std::nullopt;
            }
            found = true;
            AppendAttribute(tag, name.c_str(), "1");
        } else {
            AppendAttribute(tag, name.c_str(), value);
        }
    }
    if (!found) {
        AppendAttribute(tag, "fullCalcOnLoad", "1");
    }
    // Only the start tag is replaced, so a calcPr with children keeps them and its end tag.
    tag += calcPr->empty() ? "/>" : ">";
    return Splice{calcPr->begin, calcPr->startTagEnd, tag};
}

}  // namespace host::xlsx
