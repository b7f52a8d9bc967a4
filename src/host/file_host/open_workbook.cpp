/*
 * Picks a workbook reader by content, never by file name. OpenWorkbookFile refuses a file open
 * elsewhere, then reads eight bytes. A zip goes to OpenZipWorkbook, which tries an OpenDocument
 * "mimetype" entry before the package's main document type. A compound file goes to
 * OpenCompoundWorkbook, which looks for a workbook stream. Old BIFF and flat XML OpenDocument
 * files are recognised only so that their refusal can name them. Every path either returns a
 * workbook or throws a refusal.
 */
#include "host/file_host/open_workbook.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "host/containers/cfb/compound_file.h"
#include "host/containers/cfb/opened_compound_file.h"
#include "host/containers/opc/main_document.h"
#include "host/containers/zip/package.h"
#include "host/files/lock_file.h"
#include "host/files/opened_file.h"
#include "host/files/refusal.h"
#include "host/ods/ods_workbook.h"
#include "host/xls/xls_workbook.h"
#include "host/xlsb/xlsb_workbook.h"
#include "host/xlsx/xlsx_workbook.h"

namespace host {

namespace {

// The content types of a workbook's main part in SpreadsheetML: workbooks, templates, add-ins.
constexpr const char* kSpreadsheetTypes[] = {
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
    "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml",
    "application/vnd.ms-excel.sheet.macroEnabled.main+xml",
    "application/vnd.ms-excel.template.macroEnabled.main+xml",
    "application/vnd.ms-excel.addin.macroEnabled.main+xml",
};
// Matched exactly with ==, unlike the OpenDocument prefix below.
constexpr char kBinaryWorkbookType[] = "application/vnd.ms-excel.sheet.binary.macroEnabled.main";
// Tested as a prefix via rfind(prefix, 0) == 0; OpenDocumentKind skips it together with the dot
// that follows.
constexpr char kOpenDocumentPrefix[] = "application/vnd.oasis.opendocument";
constexpr const char* kOpenDocumentSpreadsheetTypes[] = {
    "application/vnd.oasis.opendocument.spreadsheet",
    "application/vnd.oasis.opendocument.spreadsheet-template",
};
// Where a flat XML OpenDocument file names its type (office:mimetype on the root element).
constexpr size_t kFlatScanLimit = size_t{64} << 10;

// What an OpenDocument file that is no spreadsheet is, for its refusal.
std::string OpenDocumentKind(std::string_view mime) {
    static const std::pair<const char*, const char*> kKinds[] = {
        {"text", "text document (.odt)"},
        {"text-template", "text document template (.ott)"},
        {"text-master", "master document (.odm)"},
        {"text-web", "web page template (.oth)"},
        {"presentation", "presentation (.odp)"},
        {"presentation-template", "presentation template (.otp)"},
        {"graphics", "drawing (.odg)"},
        {"graphics-template", "drawing template (.otg)"},
        {"chart", "chart (.odc)"},
        {"formula", "formula (.odf)"},
        {"database", "database (.odb)"},
        {"image", "image (.odi)"},
    };
    // std::min keeps substr's start within the string, so a mime shorter than the prefix gives an
    // empty sub. For example, "application/vnd.oasis.opendocument.text" gives sub "text", which
    // maps to "text document (.odt)".
    std::string_view sub = mime.substr(std::min(mime.size(), std::string_view(kOpenDocumentPrefix).size() + 1));
    for (const auto& [name, kind] : kKinds) {
        if (sub == name) {
            return kind;
        }
    }
    // Unknown subtypes still name the full type, so the refusal stays specific.
    return "document (" + std::string(mime) + ")";
}

// Only an exact match counts, so a spreadsheet type with anything appended is not taken as one.
bool IsSpreadsheetType(std::string_view mime) {
    return std::find(std::begin(kOpenDocumentSpreadsheetTypes), std::end(kOpenDocumentSpreadsheetTypes), mime) !=
           std::end(kOpenDocumentSpreadsheetTypes);
}

std::shared_ptr<Workbook> OpenZipWorkbook(std::unique_ptr<OpenedFile> file, const OpenOptions& options) {
    // Copied before the file is moved into the package, so the refusals below can still name it.
    const std::string path = file->Path();
    auto package = std::make_unique<ZipPackage>(std::move(file), options.writeFault);
    if (package->Has("mimetype")) {
        // A mimetype entry of 256 bytes or more is treated as empty. An empty type matches neither
        // test below, so the file falls through to the OOXML lookup.
        std::string mime = package->Size("mimetype") < 256 ? package->Read("mimetype") : std::string();
        if (IsSpreadsheetType(mime)) {
            return std::make_shared<ods::OdsWorkbook>(std::move(package), options);
        }
        // An OpenDocument file of another kind is refused here rather than being searched for an
        // OOXML main document it would not have.
        if (mime.rfind(kOpenDocumentPrefix, 0) == 0) {
            throw refusal::OpenDocument(path, OpenDocumentKind(mime));
        }
    }
    MainDocument main = FindMainDocument(*package);
    if (std::find(std::begin(kSpreadsheetTypes), std::end(kSpreadsheetTypes), main.type) !=
        std::end(kSpreadsheetTypes)) {
        return std::make_shared<xlsx::XlsxWorkbook>(std::move(package), std::move(main), options);
    }
    if (main.type == kBinaryWorkbookType) {
        return std::make_shared<xlsb::XlsbWorkbook>(std::move(package), std::move(main), options);
    }
    throw refusal::NotAWorkbook(path, KindOfOfficeType(main.type));
}

// A compound (OLE2) file: a .xls workbook (stream "Workbook" for Excel 97 on, "Book" for Excel
// 5.0/95; Excel reads the first when a file holds both), an encrypted OOXML package, or another
// Office file.
std::shared_ptr<Workbook> OpenCompoundWorkbook(std::unique_ptr<OpenedFile> file, const OpenOptions& options) {
    cfb::CompoundFile container = cfb::ReadCompoundFile(*file);
    // An id counts only when its entry is a stream, so a storage named "Workbook" does not open as
    // one.
    auto isStream = [&](std::optional<uint32_t> id) {
        return id && container.Entries()[*id].type == cfb::EntryType::Stream;
    };
    std::optional<uint32_t> stream = container.FindInRoot("Workbook");
    if (!isStream(stream)) {
        // If "Book" is missing too, stream is left empty and the xls branch is skipped.
        stream = container.FindInRoot("Book");
    }
    if (isStream(stream)) {
        return std::make_shared<xls::XlsWorkbook>(std::move(file), std::move(container), *stream, options);
    }
    // Checked only after the workbook streams, so a file holding both a workbook stream and
    // encryption entries opens as .xls. Either encryption entry alone is enough for this refusal.
    if (container.FindInRoot("EncryptedPackage") || container.FindInRoot("EncryptionInfo")) {
        // file is still owned here, since it is moved only on the xls path.
        throw refusal::PasswordProtected(file->Path());
    }
    throw refusal::NotAWorkbook(file->Path(),
                                "it is a compound file without a workbook in it, such as a Word "
                                "document or an installer");
}

// The workbook streams of Excel 2.x to 4.0 were files of their own: a BOF record (type 0x0009,
// 0x0209 or 0x0409, four to sixteen bytes long) at the very start.
bool LooksLikeOldBiff(std::string_view head) {
    // Bytes 0 and 1 are the record type, little-endian: 09 00, 09 02 or 09 04 give 0x0009, 0x0209
    // or 0x0409. Fewer than four bytes are never old BIFF.
    if (head.size() < 4 || head[0] != '\x09' || (head[1] != '\x00' && head[1] != '\x02' && head[1] != '\x04')) {
        return false;
    }
    // Bytes 2 and 3 are the record length, little-endian. For example, 09 02 06 00 gives length 6,
    // inside 4..16, so this returns true.
    unsigned length = static_cast<unsigned char>(head[2]) | (static_cast<unsigned char>(head[3]) << 8);
    return length >= 4 && length <= 16;
}

// A flat XML OpenDocument file: the type is an attribute of its root element.
std::optional<Failure> FlatOpenDocumentRefusal(const OpenedFile& file) {
    // Reads at most 64 KiB; a root element that starts later is not seen.
    std::string head = file.Head(kFlatScanLimit);
    size_t root = head.find("office:document ");
    size_t type = head.find("office:mimetype=\"");
    // Both strings only need to appear somewhere in the head; their order and enclosing element
    // are not checked.
    if (root == std::string::npos || type == std::string::npos) {
        return std::nullopt;
    }
    size_t begin = type + std::string_view("office:mimetype=\"").size();
    // If no closing quote follows, find gives npos and the type runs to the end of the scanned
    // head.
    std::string mime = head.substr(begin, head.find('"', begin) - begin);
    if (IsSpreadsheetType(mime)) {
        // A flat spreadsheet is refused too, but the refusal is returned for the caller to throw.
        return refusal::FlatOpenDocument(file.Path());
    }
    if (mime.rfind(kOpenDocumentPrefix, 0) == 0) {
        return refusal::OpenDocument(file.Path(), "flat XML " + OpenDocumentKind(mime));
    }
    // Anything else falls through to the caller's generic not-a-workbook refusal.
    return std::nullopt;
}

}  // namespace

std::shared_ptr<Workbook> OpenWorkbookFile(const std::string& path, const OpenOptions& options) {
    auto file = std::make_unique<OpenedFile>(path);
    // Runs before any content is read, so a file open elsewhere is refused whatever its format.
    RefuseWhenOpenElsewhere(path);
    // Eight bytes are all the format tests below see; a shorter file yields a shorter head.
    std::string head = file->Head(8);
    if (LooksLikeZip(head)) {
        return OpenZipWorkbook(std::move(file), options);
    }
    if (cfb::CompoundFile::HasSignature(head)) {
        return OpenCompoundWorkbook(std::move(file), options);
    }
    // Tried before the flat XML scan, which reads up to 64 KiB instead of the head alone.
    if (LooksLikeOldBiff(head)) {
        throw refusal::OldExcelWorkbook(path);
    }
    if (std::optional<Failure> flat = FlatOpenDocumentRefusal(*file)) {
        // The refusal comes back as a value so that it can be thrown here.
        throw *flat;
    }
    throw refusal::NotAWorkbook(path, "its content matches no workbook format");
}

}  // namespace host
