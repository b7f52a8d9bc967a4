#include "host/ods/ods_workbook.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "host/containers/zip/inflating_part.h"
#include "host/containers/zip/package.h"
#include "host/containers/zip/package_part.h"
#include "host/containers/zip/xml.h"
#include "host/contract/sheet_table.h"
#include "host/files/refusal.h"
#include "host/ods/content_part.h"
#include "host/ods/settings_part.h"
#include "host/ods/styles.h"
#include "host/text/iso_date.h"

namespace host::ods {

namespace {

constexpr char kContentPart[] = "content.xml";

// content.xml is written and deflated in pieces of about this size, a few at a time, so that the
// new part is never held whole beside the old one.
constexpr uint64_t kPieceSize = uint64_t{16} << 20;

}  // namespace

// What a workbook and its sheets share; the sheets keep it alive past a quit instance.
struct Book {
    std::string path;
    OpenOptions options;
    std::unique_ptr<ZipPackage> package;
    Styles styles;
    std::unique_ptr<ContentPart> content;              // none after a save, until used again
    std::vector<const numfmt::NumberFormat*> formats;  // by the content's style index
    bool date1904 = false;
    double dateShift = 0;  // added to numbers shown as dates when the null date is neither default

    ContentPart& Content() {
        if (!content) {
            ReadContent(*package->ReadInflating(kContentPart));
        }
        return *content;
    }

    void ReadContent(InflatingPart& source) {
        try {
            content = std::make_unique<ContentPart>(source);
            formats.clear();
            for (uint32_t style = 0; style < content->StyleCount(); ++style) {
                formats.push_back(&styles.FormatOf(content->StyleName(style)));
            }
        } catch (const TooManyCells& error) {
            throw refusal::TooLarge(path, error.what());
        } catch (const DamagedValue& damage) {
            throw refusal::Damaged(path, damage);  // it says on which sheet
        } catch (const Damage& damage) {
            throw refusal::Damaged(path, damage, refusal::DamagePlace::Part(kContentPart));
        }
    }

    const numfmt::NumberFormat& FormatOf(size_t table, const Position& at) const {
        return *formats[content->StyleOf(table, at)];
    }

    std::string Text(size_t table, const Position& at, const NumberLocale& locale) const {
        const ContentPart& part = *content;
        if (part.IsCovered(at)) {
            return {};  // hidden under a merged cell
        }
        switch (part.TypeOf(table, at)) {
            case ValueType::None:
                return {};
            case ValueType::Boolean:
                return part.NumberOf(table, at) != 0 ? "TRUE" : "FALSE";
            case ValueType::String:
                return FormatOf(table, at).FormatText(part.TextOf(at));
            case ValueType::Error:
                return std::string(part.TextOf(at));
            default:
                return Render(table, at, part.NumberOf(table, at), locale);
        }
    }

    // Safe to call from several threads while the content is written.
    std::string Render(size_t table, const Position& at, double value, const NumberLocale& locale) const {
        const numfmt::NumberFormat& format = FormatOf(table, at);
        if (dateShift != 0 && format.IsDateTime()) {
            value += dateShift;
        }
        return format.Format(value, locale, date1904);
    }
};

namespace {

// The styles content.xml sets before its body. Those of a large part are read from as much of it
// as has been inflated once that holds the body's start, while the rest is inflated; a part that
// does not read is read whole, which tells why.
void ReadContentStyles(Book& book, InflatingPart& source) {
    const std::string_view all = source.Bytes();
    for (uint64_t seen = uint64_t{64} << 10; all.size() >= kInflateAside; seen *= 4) {
        seen = std::min<uint64_t>(seen, all.size());
        if (source.WaitFor(seen) < seen) {
            source.Take();  // throws what is wrong with it
        }
        if (seen == all.size()) {
            break;
        }
        Styles styles = book.styles;
        try {
            styles.Read(all.substr(0, seen));
            book.styles = std::move(styles);
            return;
        } catch (const XmlError&) {
            // cut short, or broken: more of it tells which
        }
    }
    if (source.WaitFor(all.size()) < all.size()) {
        source.Take();
    }
    ParsePackagePart(book.path, kContentPart, all, [&book](std::string_view xml) {
        book.styles.Read(xml);
        return 0;
    });
}

}  // namespace

// One table of the content bound to its book: the formats and date system its cells are shown
// with.
class OdsSheetTable {
public:
    using Key = Position;

    OdsSheetTable(ContentPart& part, const Book& book, size_t table) : m_part(&part), m_book(&book), m_table(table) {}

    std::optional<Position> Find(int32_t row, int32_t column) const { return m_part->Find(m_table, row, column); }
    std::optional<Rect> UsedRect() const { return m_part->UsedRect(m_table); }
    template <typename Visit>
    void ForEach(const Rect& rect, const Visit& visit) const {
        m_part->ForEach(m_table, rect, visit);
    }
    int32_t RowOf(const Position& at) const { return at.row; }
    int32_t ColumnOf(const Position& at) const { return at.column; }
    StoredValue Stored(const Position& at) const {
        const ContentPart& part = *m_part;
        StoredValue value;
        value.formula = part.IsFormula(m_table, at);
        switch (part.TypeOf(m_table, at)) {
            case ValueType::None:
                break;
            case ValueType::String:
                value.kind = StoredKind::Text;
                value.text = std::string(part.TextOf(at));
                break;
            case ValueType::Error:
                value.kind = StoredKind::Error;
                value.text = std::string(part.TextOf(at));
                break;
            case ValueType::Boolean:
                value.kind = StoredKind::Boolean;
                value.number = part.NumberOf(m_table, at);
                break;
            default:
                value.kind = StoredKind::Number;
                value.number = part.NumberOf(m_table, at);
        }
        return value;
    }
    std::string Text(const Position& at, const NumberLocale& locale) const { return m_book->Text(m_table, at, locale); }
    bool ShowsPlainNumber(const Position& at) const {
        const ContentPart& part = *m_part;
        ValueType type = part.TypeOf(m_table, at);
        return !part.IsCovered(at) && (type == ValueType::Float || type == ValueType::Currency) &&
               std::isfinite(part.NumberOf(m_table, at)) && m_book->FormatOf(m_table, at).ShowsPlainNumbers();
    }
    std::optional<double> PlainNumber(const Position& at) const {
        if (!ShowsPlainNumber(at) || m_part->IsFormula(m_table, at)) {
            return std::nullopt;
        }
        return m_part->NumberOf(m_table, at);
    }
    void SetNumber(const Position& at, double value) { m_part->SetNumber(m_table, at, value); }
    void AddNumber(int32_t row, int32_t column, double value) { m_part->AddNumber(m_table, row, column, value); }
    bool Changed() const { return m_part->Changed(); }

private:
    ContentPart* m_part;
    const Book* m_book;
    size_t m_table;
};

class OdsWorksheet : public TableWorksheet<OdsSheetTable> {
public:
    OdsWorksheet(std::shared_ptr<Book> book, size_t table)
        : TableWorksheet(book->options.locale),
          m_book(std::move(book)),
          m_table(table),
          m_name(m_book->Content().Table(table).name) {}

    std::string Name() const override { return m_name; }

    // Walks read the content and the book's formats (all made when the content was read); a
    // change writes only the cell's own entry, where no repeated run holds a value.
    bool RowsSideBySide() override { return m_book->Content().ReadyForChangesSideBySide(m_table); }

protected:
    OdsSheetTable Table() const override { return {m_book->Content(), *m_book, m_table}; }

private:
    std::shared_ptr<Book> m_book;
    size_t m_table;
    std::string m_name;
};

namespace {

bool Encrypted(const ZipPackage& package) {
    constexpr char kManifest[] = "META-INF/manifest.xml";
    if (!package.Has(kManifest)) {
        return false;
    }
    bool found = false;
    package.Stream(kManifest, [&found, carry = std::string()](std::string_view chunk) mutable {
        std::string text = carry + std::string(chunk);
        found = text.find("encryption-data") != std::string::npos;
        carry = text.substr(text.size() > 32 ? text.size() - 32 : 0);
        return !found;
    });
    return found;
}

}  // namespace

OdsWorkbook::OdsWorkbook(std::unique_ptr<ZipPackage> package, const OpenOptions& options)
    : m_book(std::make_shared<Book>()) {
    Book& book = *m_book;
    book.path = package->Path();
    book.options = options;
    book.package = std::move(package);
    const std::string& path = book.path;
    if (Encrypted(*book.package)) {
        throw refusal::EncryptedOpenDocument(path);
    }
    if (!book.package->Has(kContentPart)) {
        throw refusal::Damaged(path, "the part \"content.xml\", which holds the tables, is missing");
    }
    if (book.package->Has("styles.xml")) {
        ParsePackagePart(path, "styles.xml", book.package->Read("styles.xml"), [&book](std::string_view xml) {
            book.styles.Read(xml);
            return 0;
        });
    }
    std::unique_ptr<InflatingPart> content = book.package->ReadInflating(kContentPart);
    ReadContentStyles(book, *content);
    book.ReadContent(*content);
    const std::string& nullDate = book.content->NullDate();
    book.date1904 = nullDate.rfind("1904-01-01", 0) == 0;
    if (!book.date1904 && !nullDate.empty() && nullDate.rfind("1899-12-30", 0) != 0) {
        std::optional<double> shift = IsoDateSerial(nullDate, false);
        if (!shift) {
            throw refusal::Damaged(path, "the date that 0 stands for (table:null-date) is \"" + nullDate.substr(0, 40) +
                                             "\", which is no date");
        }
        book.dateShift = *shift;
    }
    if (book.content->TableCount() == 0) {
        throw refusal::Damaged(path, "the part \"content.xml\" holds no tables");
    }
    std::string active;
    if (book.package->Has("settings.xml")) {
        active = ParsePackagePart(path, "settings.xml", book.package->Read("settings.xml"),
                                  [](std::string_view xml) { return ActiveTableName(xml); });
    }
    for (size_t table = 0; table < book.content->TableCount(); ++table) {
        auto sheet = std::make_shared<OdsWorksheet>(m_book, table);
        m_sheets.push_back(sheet);
        if (!m_active && (active.empty() || book.content->Table(table).name == active)) {
            m_active = sheet;
        }
    }
    if (!m_active && !m_sheets.empty()) {
        m_active = m_sheets.front();
    }
}

OdsWorkbook::~OdsWorkbook() = default;

std::string OdsWorkbook::FullName() const {
    return m_book->path;
}

void OdsWorkbook::Write(const std::string& copy) {
    Book& book = *m_book;
    if (!book.content || !book.content->Changed()) {
        if (!copy.empty()) {
            book.package->SaveCopyAs(copy, {}, {});
        }
        return;  // nothing to write: the file stays byte for byte as it is
    }
    if (copy.empty()) {
        book.package->AnnounceSave();
    }
    const ContentPart& content = *book.content;
    const DeflateChoice& choice = book.options.deflate;
    uint64_t size = content.Xml().size();
    size_t count = std::max<size_t>(PieceCuts(size, choice).size() + 1, (size + kPieceSize - 1) / kPieceSize);
    // As many pieces for every thread, so that none is left making and deflating the last alone.
    auto threads = static_cast<size_t>(std::max(choice.threads, 1));
    if (count > 1) {
        count = (count + threads - 1) / threads * threads;
    }
    std::optional<ContentPart::Pieces> written;
    try {
        written.emplace(
            content.Serialize([&book](size_t table, const Position& at,
                                      double value) { return book.Render(table, at, value, book.options.locale); },
                              count));
    } catch (const UnwritableNamespaces& error) {
        throw refusal::SaveFailed(book.path, error.what());
    }
    ContentPart::Pieces& pieces = *written;
    Deflated deflated = Deflate(
        pieces.Count(), [&pieces](size_t index) { return pieces.Write(index); }, choice);
    std::map<std::string, const Deflated*> replaced{{kContentPart, &deflated}};
    if (!copy.empty()) {
        book.package->SaveCopyAs(copy, replaced, {});
        return;  // the workbook's own file is as it was, so its changes are still unsaved
    }
    book.package->Save(replaced, {});
    // Offsets have moved: the saved part is read again when it is next used.
    book.content.reset();
}

}  // namespace host::ods
