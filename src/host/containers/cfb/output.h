// The writer's output: bytes gathered into pieces of kPieceSize and handed to the sink in order.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "host/containers/cfb/chains.h"
#include "host/containers/cfb/compound_file.h"

namespace host::cfb {

struct SourceFile;

class Output {
public:
    static constexpr size_t kPieceSize = size_t{1} << 20;

    explicit Output(const Sink& sink);
    void Put(std::string_view bytes);
    void PutLe32(uint32_t value);
    void Fill(uint64_t length, char byte);
    // Zeros up to the next multiple of unit of everything written.
    void PadTo(uint64_t unit);
    // Reads the source's bytes at extents straight into the piece being gathered.
    void Copy(const SourceFile& source, const Extents& extents);
    // Hands over the last piece.
    void Finish();
    uint64_t Written() const { return m_handedOver + m_used; }

private:
    void HandOverWhenFull();

    const Sink& m_sink;
    std::unique_ptr<char[]> m_piece;
    size_t m_used = 0;
    uint64_t m_handedOver = 0;
};

}  // namespace host::cfb
