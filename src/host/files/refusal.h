// The descriptions of workbooks this host cannot open or save. Each names the file, says what it
// is or what went wrong, and what the user can do; all are host::Failure.
#pragma once

#include <string>
#include <utility>

#include "host/contract/failure.h"
#include "host/files/damage.h"

namespace host::refusal {

// The name shown for a path: the path as given, in quotes, so that files of the same name in
// different folders are told apart.
std::string Shown(const std::string& path);

Failure NotFound(const std::string& path);
Failure NotAFile(const std::string& path);
Failure CannotRead(const std::string& path, int error);
Failure OpenElsewhere(const std::string& path, const std::string& lockFile);
Failure EmptyFile(const std::string& path);
Failure OldExcelWorkbook(const std::string& path);
Failure PasswordProtected(const std::string& path);
// An OpenDocument file that is no spreadsheet; kind says what it is ("a text document (.odt)").
Failure OpenDocument(const std::string& path, const std::string& kind);
// A flat XML OpenDocument spreadsheet (.fods): one XML file, not a package.
Failure FlatOpenDocument(const std::string& path);
// An OpenDocument file whose manifest says its parts are encrypted.
Failure EncryptedOpenDocument(const std::string& path);
Failure NotAWorkbook(const std::string& path, const std::string& what);
Failure Damaged(const std::string& path, const std::string& detail);

// Where a reader found damage: in the file as a whole, in one part of a package, or on a sheet.
struct DamagePlace {
    enum class Kind { File, Part, Sheet };
    Kind kind = Kind::File;
    std::string name;  // of the part or sheet

    static DamagePlace Part(std::string name) { return {Kind::Part, std::move(name)}; }
    static DamagePlace Sheet(std::string name) { return {Kind::Sheet, std::move(name)}; }
};
// The refusal of damage a reader found, naming the file and where in it.
Failure Damaged(const std::string& path, const Damage& damage, const DamagePlace& place = {});
Failure TooLarge(const std::string& path, const std::string& detail);

Failure ReadOnlyFile(const std::string& path);
Failure ReadOnlyFolder(const std::string& path, const std::string& folder);
Failure SaveFailed(const std::string& path, const std::string& detail);
// The file was saved by another program (or another conversion) after it was opened here.
Failure ChangedElsewhere(const std::string& path);

// "No space left on device" and the like, for an errno value.
std::string SystemReason(int error);

}  // namespace host::refusal
