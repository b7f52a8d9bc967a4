// The large workbook of the fault tests, and a package's entries for comparing files.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "host/ods/ods_book_writer.h"
#include "host/xls/xls_book_writer.h"
#include "host/xlsb/xlsb_book_writer.h"
#include "host/xlsx/xlsx_book_writer.h"

namespace faults {

// One sheet, "Lengths", full of numbers (a third of them under a three-decimal format) below a
// header row of shared strings; about 37 bytes of sheet XML a cell.
xlsx_test::RawBook NumbersXlsx(int32_t rows, int32_t columns);

// The same numbers as an .ods workbook; about 110 bytes of content.xml a cell.
ods_test::RawBook NumbersOds(int32_t rows, int32_t columns);
// The same cells as an .xlsb workbook: whole numbers as RK records, the others as real numbers;
// about 15 bytes of records a cell.
xlsb_test::RawBook NumbersXlsb(int32_t rows, int32_t columns);

// The same numbers as an .xls workbook (BIFF8): the header's shared strings, whole and quarter
// numbers as RK cells (runs of them in MULRK records), eighths as NUMBER records; about 9 bytes
// of workbook stream a cell. At most 65536 rows, as the format holds.
xls_test::RawBook NumbersXls(int32_t rows, int32_t columns);

// Every entry of a zip package, name to uncompressed bytes; throws when it is no readable zip.
std::map<std::string, std::string> PackageEntries(const std::string& path);
// Every stream of a compound file, path to bytes; throws when it is no readable compound file.
std::map<std::string, std::string> CompoundStreams(const std::string& path);

}  // namespace faults
