/*
 * Reads one worksheet of a zipped spreadsheet package into a corpus::Book whose cells are keyed by
 * row number and then column letters. ReadSheet opens the archive and finds the sheet's entry path
 * by going through xl/workbook.xml and its relationships, setting the book's 1904 date flag on the
 * way. It then loads the shared string table and streams the sheet XML through expat. ParseXml
 * turns expat's C callbacks into three std::function handlers that get element names without their
 * prefix, so each reader keeps its state in locals captured by lambdas. A missing archive, entry,
 * sheet or relationship, a bad reference, or an XML error throws std::runtime_error naming the
 * path.
 */
#include "host/text/number_format/number_format_corpus_book.h"

#include <expat.h>
#include <zip.h>

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace corpus {

namespace {

using Attributes = const XML_Char**;

// Walks expat's null-terminated array of name and value pairs two entries at a time. It returns
// the value of the first attribute whose full name matches, prefix included, so callers ask for
// "r:id". An absent attribute gives an empty string, which callers cannot tell apart from an empty
// value.
std::string Attribute(Attributes attributes, std::string_view name) {
    for (size_t i = 0; attributes[i] != nullptr; i += 2) {
        if (name == attributes[i]) {
            return attributes[i + 1];
        }
    }
    return {};
}

// The local name of a possibly prefixed element name ("x:row" -> "row").
std::string_view Local(const XML_Char* name) {
    std::string_view view(name);
    size_t colon = view.find(':');
    return colon == std::string_view::npos ? view : view.substr(colon + 1);
}

// Callbacks that ParseXml forwards to; any left empty is skipped, so each reader sets only the
// ones it needs.
struct XmlHandlers {
    std::function<void(std::string_view, Attributes)> start;
    std::function<void(std::string_view)> end;
    std::function<void(std::string_view)> text;
};

// Parses the whole string in one final XML_Parse call. handlers must outlive the call because its
// address is the parser's user data, and what prefixes any error message.
void ParseXml(const std::string& xml, XmlHandlers& handlers, const std::string& what) {
    // The unique_ptr with XML_ParserFree frees the parser even when the parse error throws out of
    // the function.
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr),
                                                                                         &XML_ParserFree);
    XML_SetUserData(parser.get(), &handlers);
    XML_SetElementHandler(
        parser.get(),
        [](void* data, const XML_Char* name, const XML_Char** attributes) {
            auto* h = static_cast<XmlHandlers*>(data);
            if (h->start) {
                h->start(Local(name), attributes);
            }
        },
        [](void* data, const XML_Char* name) {
            auto* h = static_cast<XmlHandlers*>(data);
            if (h->end) {
                h->end(Local(name));
            }
        });
    // expat may deliver one run of text in several calls, so every text handler appends rather
    // than assigns.
    XML_SetCharacterDataHandler(parser.get(), [](void* data, const XML_Char* s, int length) {
        auto* h = static_cast<XmlHandlers*>(data);
        if (h->text) {
            h->text(std::string_view(s, static_cast<size_t>(length)));
        }
    });
    if (XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_ERROR) {
        throw std::runtime_error(what + ": " + XML_ErrorString(XML_GetErrorCode(parser.get())));
    }
}

// Owns a zip handle opened read-only for the object's lifetime. Copying is deleted so two objects
// never discard the same handle.
class Archive {
public:
    explicit Archive(const std::string& path) : m_path(path) {
        int error = 0;
        m_zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
        if (m_zip == nullptr) {
            throw std::runtime_error(path + ": cannot open the archive");
        }
    }
    // zip_discard closes the archive without writing anything back, which matches the read-only
    // open.
    ~Archive() { zip_discard(m_zip); }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    bool Has(const std::string& name) const { return zip_name_locate(m_zip, name.c_str(), 0) >= 0; }

    // Takes the size from zip_stat so the buffer is allocated once. A read that returns fewer
    // bytes than that size throws rather than handing back truncated data.
    std::string Read(const std::string& name) const {
        zip_stat_t stat;
        if (zip_stat(m_zip, name.c_str(), 0, &stat) != 0) {
            throw std::runtime_error(m_path + ": no entry " + name);
        }
        zip_file_t* file = zip_fopen(m_zip, name.c_str(), 0);
        if (file == nullptr) {
            throw std::runtime_error(m_path + ": cannot read " + name);
        }
        std::string data(stat.size, '\0');
        zip_int64_t read = zip_fread(file, data.data(), stat.size);
        zip_fclose(file);
        if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) {
            throw std::runtime_error(m_path + ": short read of " + name);
        }
        return data;
    }

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    zip_t* m_zip = nullptr;
};

// Builds the shared string table in file order. Each si starts a new string, and the text of its t
// elements is appended to it, so the rich-text runs of one si join into a single value. A package
// without the entry gives an empty table.
std::vector<std::string> ReadSharedStrings(const Archive& archive) {
    std::vector<std::string> strings;
    const std::string name = "xl/sharedStrings.xml";
    if (!archive.Has(name)) {
        return strings;
    }
    bool inText = false;
    // Nesting depth of rPh elements; t text inside any phonetic run is left out of the string.
    int phonetic = 0;
    XmlHandlers handlers;
    handlers.start = [&](std::string_view element, Attributes) {
        if (element == "si") {
            strings.emplace_back();
        } else if (element == "rPh") {
            ++phonetic;
        } else if (element == "t") {
            inText = phonetic == 0;
        }
    };
    handlers.end = [&](std::string_view element) {
        if (element == "rPh") {
            --phonetic;
        } else if (element == "t") {
            inText = false;
        }
    };
    handlers.text = [&](std::string_view text) {
        // Drops text that arrives before the first si, when there is no string to append to.
        if (inText && !strings.empty()) {
            strings.back() += text;
        }
    };
    ParseXml(archive.Read(name), handlers, archive.Path() + " " + name);
    return strings;
}

// The archive entry of the named sheet, through the workbook and its relationships.
std::string SheetEntry(const Archive& archive, std::string_view sheetName, bool& date1904) {
    std::string relationId;
    XmlHandlers workbook;
    // date1904 is set only when workbookPr appears ("1" or "true" count as set); otherwise the
    // caller's value stays.
    workbook.start = [&](std::string_view element, Attributes attributes) {
        if (element == "workbookPr") {
            std::string value = Attribute(attributes, "date1904");
            date1904 = value == "1" || value == "true";
        } else if (element == "sheet" && Attribute(attributes, "name") == sheetName) {
            relationId = Attribute(attributes, "r:id");
        }
    };
    ParseXml(archive.Read("xl/workbook.xml"), workbook, archive.Path() + " xl/workbook.xml");
    // Empty when no sheet element carried the requested name.
    if (relationId.empty()) {
        throw std::runtime_error(archive.Path() + ": no sheet named " + std::string(sheetName));
    }
    std::string target;
    XmlHandlers relations;
    relations.start = [&](std::string_view element, Attributes attributes) {
        if (element == "Relationship" && Attribute(attributes, "Id") == relationId) {
            target = Attribute(attributes, "Target");
        }
    };
    ParseXml(archive.Read("xl/_rels/workbook.xml.rels"), relations, archive.Path() + " workbook relationships");
    if (target.empty()) {
        throw std::runtime_error(archive.Path() + ": no relationship " + relationId);
    }
    // A target starting with '/' is taken from the package root; a relative one is resolved under
    // xl/, so "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml".
    return target[0] == '/' ? target.substr(1) : "xl/" + target;
}

}  // namespace

// Builds the Book for one sheet. The workbook and shared strings must be read first, because the
// sheet's cells refer to both.
Book ReadSheet(const std::string& path, std::string_view sheetName) {
    Archive archive(path);
    Book book;
    std::string entry = SheetEntry(archive, sheetName, book.date1904);
    std::vector<std::string> shared = ReadSharedStrings(archive);

    std::string reference;
    std::string type;
    std::string value;
    bool collecting = false;
    bool inInline = false;
    bool hasValue = false;
    XmlHandlers handlers;
    // At each c the reference, type and collected text are reset. value then gathers the text of
    // v, or of t inside an inline string.
    handlers.start = [&](std::string_view element, Attributes attributes) {
        if (element == "c") {
            reference = Attribute(attributes, "r");
            type = Attribute(attributes, "t");
            value.clear();
            hasValue = false;
        } else if (element == "v" || (element == "t" && inInline)) {
            collecting = true;
            hasValue = true;
        } else if (element == "is") {
            inInline = true;
        }
    };
    handlers.end = [&](std::string_view element) {
        if (element == "v" || element == "t") {
            collecting = false;
        } else if (element == "is") {
            inInline = false;
        } else if (element == "c" && hasValue) {
            size_t digits = reference.find_first_of("0123456789");
            if (digits == std::string::npos || digits == 0) {
                throw std::runtime_error(path + ": bad cell reference " + reference);
            }
            BookCell cell;
            cell.value = value;
            if (type == "s") {
                // std::stoul throws on text that is not a number, and the range check below
                // rejects an index past the table.
                size_t index = std::stoul(value);
                if (index >= shared.size()) {
                    throw std::runtime_error(path + ": shared string " + value + " out of range");
                }
                cell.value = shared[index];
            } else if (type == "b") {
                cell.kind = BookCell::Kind::Boolean;
            } else if (type == "e") {
                cell.kind = BookCell::Kind::Error;
            } else if (type.empty() || type == "n") {
                cell.kind = BookCell::Kind::Number;
            }
            // A later c with the same reference replaces the earlier cell.
            book.rows[std::stoi(reference.substr(digits))][reference.substr(0, digits)] = std::move(cell);
        }
    };
    handlers.text = [&](std::string_view text) {
        if (collecting) {
            value += text;
        }
    };
    ParseXml(archive.Read(entry), handlers, path + " " + entry);
    return book;
}

}  // namespace corpus
