/*
 * Builds the Failure for each way a workbook cannot be opened or saved, each message starting with
 * the path in quotes. Most go through Refused, which joins that name and the text with a space
 * under errors::kHostError; the ones for a missing, unreadable or read-only file or folder choose
 * their own error number, and SaveFailed keeps kHostError but puts the detail in parentheses.
 * SystemReason turns an errno into words for the messages that carry one.
 */
#include "host/files/refusal.h"

#include <cerrno>
#include <cstring>

namespace host::refusal {

namespace {

// The formats this program converts, for refusals of files that are none of them.
const char kConvertedFormats[] = "Only .xlsx, .xlsm, .xlsb, .xls and .ods workbooks can be converted.";

// For the path a.xlsx and the text "is empty" the message reads "a.xlsx" is empty, the quotes
// coming from Shown.
Failure Refused(const std::string& path, const std::string& text) {
    return Failure(errors::kHostError, Shown(path) + " " + text);
}

}  // namespace

std::string Shown(const std::string& path) {
    return "\"" + path + "\"";
}

std::string SystemReason(int error) {
    // The errors a user can act on get short plain words, with a full disk and an exhausted quota
    // both read as a full disk; any other number gets the C library's text for it.
    switch (error) {
        case ENOSPC:
        case EDQUOT:
            return "the disk is full";
        case EROFS:
            return "the drive is read-only";
        case EACCES:
        case EPERM:
            return "permission was denied";
        default:
            return std::strerror(error);
    }
}

Failure NotFound(const std::string& path) {
    return Failure(errors::kFileNotFound,
                   Shown(path) + " could not be found. It may have been moved, renamed or deleted.");
}

// A folder or device carries errors::kPathNotFound, not the kFileNotFound of a missing path.
Failure NotAFile(const std::string& path) {
    return Failure(errors::kPathNotFound, Shown(path) + " is a folder or a device, not a workbook file.");
}

Failure CannotRead(const std::string& path, int error) {
    // A refused permission, EACCES or EPERM, gets errors::kPermissionDenied; any other errno gets
    // errors::kHostError, and both texts end in SystemReason's words, as in "cannot be read:
    // permission was denied."
    int number = error == EACCES || error == EPERM ? errors::kPermissionDenied : errors::kHostError;
    return Failure(number, Shown(path) + " cannot be read: " + SystemReason(error) + ".");
}

Failure OpenElsewhere(const std::string& path, const std::string& lockFile) {
    return Refused(path, "is open in another application (its lock file \"" + lockFile +
                             "\" lies beside it). Converting it now would lose the changes made there. Close it "
                             "in that application and convert it again.");
}

Failure EmptyFile(const std::string& path) {
    return Refused(path, "is empty (0 bytes): it holds no workbook. Restore it from a backup copy.");
}

Failure OldExcelWorkbook(const std::string& path) {
    return Refused(path,
                   "is a workbook from Excel 2.x to 4.0, too old to be converted. Open it in the spreadsheet "
                   "application, save it as an Excel Workbook (.xlsx) or Excel 97-2003 Workbook (.xls) and convert "
                   "that copy.");
}

Failure PasswordProtected(const std::string& path) {
    return Refused(path,
                   "is password-protected (encrypted), so its cells cannot be read. Open it in the spreadsheet "
                   "application, remove the password to open (File > Info > Protect Workbook), save it and "
                   "convert it again.");
}

Failure OpenDocument(const std::string& path, const std::string& kind) {
    return Refused(path, "is an OpenDocument " + kind + ", not a spreadsheet, so it has no cells to convert. " +
                             kConvertedFormats);
}

Failure FlatOpenDocument(const std::string& path) {
    return Refused(path,
                   "is a flat XML OpenDocument spreadsheet (.fods), which cannot be converted. Open it in the "
                   "spreadsheet application, save it as an OpenDocument Spreadsheet (.ods) and convert that copy.");
}

Failure EncryptedOpenDocument(const std::string& path) {
    return Refused(path,
                   "is password-protected (encrypted), so its cells cannot be read. Open it in the spreadsheet "
                   "application, save it again without the password (File > Save As, with \"Save with password\" "
                   "unchecked) and convert it again.");
}

Failure NotAWorkbook(const std::string& path, const std::string& what) {
    return Refused(path, "is not an Excel workbook (" + what + "). " + kConvertedFormats);
}

Failure Damaged(const std::string& path, const std::string& detail) {
    // detail is placed between "cannot be read: " and a period, so it carries no closing period of
    // its own.
    return Refused(path, "is damaged and cannot be read: " + detail +
                             ". Let the spreadsheet application repair it, or restore it from a backup copy.");
}

Failure Damaged(const std::string& path, const Damage& damage, const DamagePlace& place) {
    // For Xml damage with the text "bad tag" in the part xl/workbook.xml, the detail reads: the
    // part "xl/workbook.xml" is not valid XML (bad tag); on a sheet named Data it reads: on the
    // sheet "Data", its part is not valid XML (bad tag); damage of another kind gives its own text
    // instead.
    const bool xml = damage.Of() == Damage::Kind::Xml;
    switch (place.kind) {
        case DamagePlace::Kind::Part:
            return Damaged(path, "the part " + Shown(place.name) + (xml ? " is not valid XML (" : " is not valid (") +
                                     damage.what() + ")");
        case DamagePlace::Kind::Sheet:
            return Damaged(path, "on the sheet " + Shown(place.name) + ", " +
                                     (xml ? "its part is not valid XML (" + std::string(damage.what()) + ")"
                                          : std::string(damage.what())));
        // The whole file, the default place, names no part: it breaks out to the last return.
        case DamagePlace::Kind::File:
            break;
    }
    return Damaged(path, xml ? "it is not valid XML (" + std::string(damage.what()) + ")" : damage.what());
}

Failure TooLarge(const std::string& path, const std::string& detail) {
    return Refused(path, "cannot be opened: " + detail + ".");
}

Failure ReadOnlyFile(const std::string& path) {
    // Not through Refused: a read-only file carries errors::kPermissionDenied, as does a read-only
    // folder below.
    return Failure(errors::kPermissionDenied,
                   Shown(path) +
                       " is read-only and was not changed. Clear its read-only attribute (give it write "
                       "permission) and convert it again.");
}

Failure ReadOnlyFolder(const std::string& path, const std::string& folder) {
    return Failure(errors::kPermissionDenied,
                   Shown(path) + " was not changed: its folder \"" + folder +
                       "\" is read-only, and a workbook is saved by writing a new file beside the old one. Give the "
                       "folder write permission and convert it again.");
}

Failure SaveFailed(const std::string& path, const std::string& detail) {
    // The detail goes in parentheses, for example "the disk is full" from SystemReason, and every
    // such message ends by saying the file was left as it was.
    return Failure(errors::kHostError,
                   Shown(path) + " could not be saved (" + detail + "); the file was left as it was.");
}

Failure ChangedElsewhere(const std::string& path) {
    return Refused(path,
                   "was not saved: another program changed it after it was opened, and that program's version "
                   "is kept. Convert it again if it still needs converting.");
}

}  // namespace host::refusal
