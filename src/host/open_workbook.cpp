/*
 * Opens a workbook file by its first eight bytes. A zip package goes to the SpreadsheetML or
 * binary workbook class chosen by its main part's content type. A compound file is refused with
 * the reason found in its stream names, and anything else is refused as not a workbook.
 * OpenDocument packages are refused here by their mimetype entry before any main part is looked
 * up.
 */
#include "host/open_workbook.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/lock_file.h"
#include "host/opc/main_document.h"
#include "host/opened_file.h"
#include "host/refusal.h"
#include "host/xlsb/xlsb_workbook.h"
#include "host/xlsx/xlsx_workbook.h"
#include "host/zip/package.h"

namespace host {

namespace {

constexpr char kCompoundMagic[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
// 64 MiB: the size of the head that CompoundRefusal searches for stream names.
constexpr size_t kCompoundScanLimit = size_t{64} << 20;

// The content types of a workbook's main part in SpreadsheetML: workbooks, templates, add-ins.
constexpr const char* kSpreadsheetTypes[] = {
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
    "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml",
    "application/vnd.ms-excel.sheet.macroEnabled.main+xml",
    "application/vnd.ms-excel.template.macroEnabled.main+xml",
    "application/vnd.ms-excel.addin.macroEnabled.main+xml",
};
constexpr char kBinaryWorkbookType[] = "application/vnd.ms-excel.sheet.binary.macroEnabled.main";
constexpr char kOpenDocumentPrefix[] = "application/vnd.oasis.opendocument";

std::shared_ptr<Workbook> OpenZipWorkbook(std::unique_ptr<OpenedFile> file, const OpenOptions& options) {
    const std::string path = file->Path();
    auto package = std::make_unique<ZipPackage>(std::move(file), options.writeFault);
    if (package->Has("mimetype")) {
        // The mimetype entry is read only when it is under 256 bytes; a larger one counts as not
        // OpenDocument.
        std::string mime = package->Size("mimetype") < 256 ? package->Read("mimetype") : std::string();
        // rfind from position 0 tests for the prefix, so every OpenDocument type is refused, not
        // only spreadsheets.
        if (mime.rfind(kOpenDocumentPrefix, 0) == 0) {
            throw refusal::OpenDocument(path);
        }
    }
    MainDocument main = FindMainDocument(*package);
    if (std::find(std::begin(kSpreadsheetTypes), std::end(kSpreadsheetTypes), main.type) !=
        std::end(kSpreadsheetTypes)) {
        return std::make_shared<xlsx::XlsxWorkbook>(std::move(package), options);
    }
    if (main.type == kBinaryWorkbookType) {
        return std::make_shared<xlsb::XlsbWorkbook>(std::move(package), options);
    }
    // Any other main content type is refused with the kind of Office file it names.
    throw refusal::NotAWorkbook(path, KindOfOfficeType(main.type));
}

// Widens ASCII to UTF-16LE bytes by adding a zero after each character: "Book" becomes
// B\0o\0o\0k\0.
std::string Utf16(std::string_view ascii) {
    std::string wide;
    for (char c : ascii) {
        wide += c;
        wide += '\0';
    }
    return wide;
}

// A compound (OLE2) file: an encrypted OOXML package, a legacy workbook or another Office file.
// The directory's stream names tell them apart; finding them in the bytes is enough to explain
// the refusal.
Failure CompoundRefusal(const OpenedFile& file) {
    std::string bytes = file.Head(kCompoundScanLimit);
    // Encryption is checked first, so an encrypted package is reported as password-protected
    // whatever other names it holds.
    if (bytes.find(Utf16("EncryptedPackage")) != std::string::npos ||
        bytes.find(Utf16("EncryptionInfo")) != std::string::npos) {
        return refusal::PasswordProtected(file.Path());
    }
    if (bytes.find(Utf16("Workbook")) != std::string::npos || bytes.find(Utf16("Book")) != std::string::npos) {
        return refusal::LegacyWorkbook(file.Path());
    }
    return refusal::OtherOfficeFile(file.Path());
}

}  // namespace

std::shared_ptr<Workbook> OpenWorkbookFile(const std::string& path, const OpenOptions& options) {
    auto file = std::make_unique<OpenedFile>(path);
    RefuseWhenOpenElsewhere(path);
    std::string head = file->Head(8);
    if (LooksLikeZip(head)) {
        return OpenZipWorkbook(std::move(file), options);
    }
    // A file shorter than eight bytes gives a shorter head, which never equals kCompoundMagic's
    // eight bytes.
    if (head == std::string_view(kCompoundMagic, 8)) {
        throw CompoundRefusal(*file);
    }
    throw refusal::NotAWorkbook(path, "it is not a zip package");
}

}  // namespace host
