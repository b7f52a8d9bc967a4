// A compound file read from an opened workbook file, for the dispatch (which tells .xls from other
// compound files by their streams) and for the .xls workbook (which reads it again after a save).
#pragma once

#include "host/containers/cfb/compound_file.h"
#include "host/files/opened_file.h"

namespace host::cfb {

// Reads file's header and directory. Fails with a refusal naming the file when it is damaged or
// cannot be read; the result reads from file, which must outlive it.
CompoundFile ReadCompoundFile(const OpenedFile& file);

}  // namespace host::cfb
