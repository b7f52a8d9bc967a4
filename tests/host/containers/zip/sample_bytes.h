// Bytes to deflate that give every kind of block: markup like a sheet's, bytes that do not
// compress (stored blocks), and runs of one byte.
#pragma once

#include <random>
#include <string>

namespace zip_test {

inline std::string Sample(std::mt19937& random, size_t size) {
    std::string out;
    std::uniform_int_distribution<int> kind(0, 2);
    std::uniform_int_distribution<int> byte(0, 255);
    while (out.size() < size) {
        switch (kind(random)) {
            case 0:
                out +=
                    "<c r=\"B" + std::to_string(random() % 100000) + "\"><v>" + std::to_string(random()) + "</v></c>";
                break;
            case 1:
                for (int i = 0; i < 300; ++i) {
                    out += static_cast<char>(byte(random));
                }
                break;
            default:
                out.append(random() % 500, 'x');
                break;
        }
    }
    out.resize(size);
    return out;
}

}  // namespace zip_test
