// Measures the ways of deflating a changed worksheet: each engine and level on one core and in
// pieces on two, printing seconds and the size against zlib's default level (and checking that
// each result inflates to the sheet).
//   deflate_choices SHEET.xml
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "host/containers/zip/deflate.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: deflate_choices SHEET.xml\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    std::string data = buffer.str();
    using host::DeflateChoice;
    struct Row {
        const char* name;
        DeflateChoice choice;
    };
    const Row rows[] = {
        {"zlib 6 (the floor's)", {DeflateChoice::Engine::Zlib, 6, 1}},
        {"zlib 6, 2 threads", {DeflateChoice::Engine::Zlib, 6, 2}},
        {"zlib 3, 2 threads", {DeflateChoice::Engine::Zlib, 3, 2}},
        {"zlib 1, 2 threads", {DeflateChoice::Engine::Zlib, 1, 2}},
        {"zlib 4, 2 threads", {DeflateChoice::Engine::Zlib, 4, 2}},
        {"libdeflate 4, 2 threads", {DeflateChoice::Engine::Libdeflate, 4, 2}},
        {"libdeflate 5, 2 threads", {DeflateChoice::Engine::Libdeflate, 5, 2}},
        {"libdeflate 6, 2 threads", {DeflateChoice::Engine::Libdeflate, 6, 2}},
        {"libdeflate 2", {DeflateChoice::Engine::Libdeflate, 2, 1}},
        {"libdeflate 1", {DeflateChoice::Engine::Libdeflate, 1, 1}},
        {"libdeflate 3", {DeflateChoice::Engine::Libdeflate, 3, 1}},
        {"libdeflate 4", {DeflateChoice::Engine::Libdeflate, 4, 1}},
        {"libdeflate 5", {DeflateChoice::Engine::Libdeflate, 5, 1}},
        {"libdeflate 6", {DeflateChoice::Engine::Libdeflate, 6, 1}},
    };
    double reference = 0;
    std::printf("| choice | seconds | bytes | size / zlib 6 |\n|---|---:|---:|---:|\n");
    for (const Row& row : rows) {
        auto start = std::chrono::steady_clock::now();
        host::Deflated out = host::Deflate(data, row.choice);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::string back;
        if (!host::InflateExactly(out.bytes, data.size(), back) || back != data || out.crc != host::Crc32(data)) {
            std::printf("| %s | does not inflate to the sheet |\n", row.name);
            return 1;
        }
        if (reference == 0) {
            reference = static_cast<double>(out.bytes.size());
        }
        std::printf("| %s | %.3f | %zu | %.3f |\n", row.name, seconds, out.bytes.size(), out.bytes.size() / reference);
    }
}
