/*
 * Adapts an OpenedFile into the ReadAt callback that a CompoundFile reads through, and turns read
 * failures and Damage into refusals naming the file's path.
 */
#include "host/containers/cfb/opened_compound_file.h"

#include <cerrno>

#include "host/files/refusal.h"

namespace host::cfb {

namespace {

ReadAt ReadFrom(const OpenedFile& file) {
    // The lambda holds file by reference, so the file must outlive the CompoundFile.
    return [&file](uint64_t offset, char* buffer, size_t length) {
        if (file.ReadAt(offset, buffer, length)) {
            return true;
        }
        // Only EIO becomes false, leaving the caller to report the short file; any other error
        // becomes a CannotRead refusal.
        if (errno == EIO) {
            return false;  // the file is shorter than its directory says
        }
        throw refusal::CannotRead(file.Path(), errno);
    };
}

}  // namespace

CompoundFile ReadCompoundFile(const OpenedFile& file) {
    try {
        return CompoundFile(ReadFrom(file), file.Size());
    } catch (const Damage& damage) {
        throw refusal::Damaged(file.Path(), damage);
    }
}

}  // namespace host::cfb
