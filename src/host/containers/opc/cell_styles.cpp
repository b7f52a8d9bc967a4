/*
 * Builds Styles from a format's two tables: every custom code by id first, then each cell format's
 * format id in order.
 */
#include "host/containers/opc/cell_styles.h"

namespace host {

Styles Styles::FromTables(std::map<int, std::string> codes, std::vector<int> xfFormats) {
    Styles styles;
    for (auto& [id, code] : codes) {
        styles.m_formats.AddCode(id, std::move(code));
    }
    for (int id : xfFormats) {
        styles.m_formats.AddCellFormat(id);
    }
    return styles;
}

}  // namespace host
