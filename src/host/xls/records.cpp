/*
 * Turns damage found by a record walk into a thrown BiffDamage.
 */
#include "host/xls/records.h"

#include "host/binary/little_endian.h"

namespace host::xls {

void RecordWalk::Damaged(const char* what) {
    throw BiffDamage(what);
}

}  // namespace host::xls
