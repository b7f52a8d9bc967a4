// The one failure type of the program: a signed 32-bit number and a description, the way the
// spreadsheet host, the platform and the program's own code report errors. Numbers follow the
// classic runtime's error numbers so that handlers can tell failures apart.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace host {

// Every error number the program raises, in one place.
namespace errors {
inline constexpr int32_t kInvalidCall = 5;
inline constexpr int32_t kOverflow = 6;
inline constexpr int32_t kOutOfMemory = 7;
inline constexpr int32_t kSubscriptOutOfRange = 9;
inline constexpr int32_t kTypeMismatch = 13;
inline constexpr int32_t kInternalError = 51;  // an exception that is no Failure
inline constexpr int32_t kFileNotFound = 53;
inline constexpr int32_t kFileExists = 58;
inline constexpr int32_t kPermissionDenied = 70;
inline constexpr int32_t kPathFileAccess = 75;
inline constexpr int32_t kPathNotFound = 76;
inline constexpr int32_t kObjectNotSet = 91;
inline constexpr int32_t kCannotCreateObject = 429;
inline constexpr int32_t kServerUnavailable = 462;  // the host instance has quit
inline constexpr int32_t kInvalidPicture = 481;
inline constexpr int32_t kHostError = 1004;      // the host refused an operation
inline constexpr int32_t kTooManyFiles = 20476;  // file names do not fit the dialog's buffer
inline constexpr int32_t kIndexOutOfBounds = 35600;
}  // namespace errors

class Failure : public std::runtime_error {
public:
    Failure(int32_t number, std::string description)
        : std::runtime_error(description), m_number(number), m_description(std::move(description)) {}

    int32_t Number() const { return m_number; }
    const std::string& Description() const { return m_description; }

private:
    int32_t m_number;
    std::string m_description;
};

}  // namespace host
