// Cell errors as the binary formats (.xls, .xlsb) store them: one byte, shown as its text.
#pragma once

#include <cstdint>
#include <string>

namespace host {

inline std::string CellErrorText(uint8_t code) {
    switch (code) {
        case 0x00:
            return "#NULL!";
        case 0x07:
            return "#DIV/0!";
        case 0x0F:
            return "#VALUE!";
        case 0x17:
            return "#REF!";
        case 0x1D:
            return "#NAME?";
        case 0x24:
            return "#NUM!";
        case 0x2B:
            return "#GETTING_DATA";
        default:  // 0x2A and codes no application writes
            return "#N/A";
    }
}

}  // namespace host
