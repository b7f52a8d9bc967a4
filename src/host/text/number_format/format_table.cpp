/*
 * Resolves a cell format index to its parsed NumberFormat on first use. It caches by format id, so
 * indices that share an id share one parse, and by index, so repeat lookups skip the id map.
 */
#include "host/text/number_format/format_table.h"

namespace host::numfmt {

const NumberFormat& FormatTable::FormatOf(uint32_t index) const {
    if (index >= m_cellFormats.size()) {
        static const NumberFormat general = NumberFormat::General();
        return general;
    }
    if (m_byCellFormat.size() != m_cellFormats.size()) {
        m_byCellFormat.resize(m_cellFormats.size());
    }
    std::shared_ptr<const NumberFormat>& slot = m_byCellFormat[index];
    if (!slot) {
        int id = m_cellFormats[index];
        std::shared_ptr<const NumberFormat>& byId = m_byId[id];
        if (!byId) {
            auto custom = m_codes.find(id);
            std::string_view code = custom != m_codes.end() ? std::string_view(custom->second) : BuiltinFormatCode(id);
            // An empty built-in code means the id has no code at all, so it parses as General.
            byId = std::make_shared<const NumberFormat>(NumberFormat::Parse(code.empty() ? "General" : code));
        }
        slot = byId;
    }
    return *slot;
}

void FormatTable::ParseAll() const {
    for (uint32_t index = 0; index < m_cellFormats.size(); ++index) {
        FormatOf(index);
    }
}

}  // namespace host::numfmt
