/*
 * Gathers written bytes into one buffer of kPieceSize (1 MiB) and hands each full buffer to the
 * sink, so the sink gets the output in order. Put, Fill and Copy all write at m_used and then call
 * HandOverWhenFull. Written counts handed-over bytes plus buffered ones, and PadTo aligns by it.
 * Finish must come last, or the buffered tail never reaches the sink.
 */
#include "host/containers/cfb/output.h"

#include <algorithm>
#include <cstring>

#include "host/containers/cfb/source_file.h"

namespace host::cfb {

// Only a reference to sink is kept, so the sink must outlive the Output.
Output::Output(const Sink& sink) : m_sink(sink), m_piece(new char[kPieceSize]) {}

void Output::HandOverWhenFull() {
    if (m_used == kPieceSize) {
        m_sink(std::string_view(m_piece.get(), m_used));
        m_handedOver += m_used;
        m_used = 0;
    }
}

void Output::Put(std::string_view bytes) {
    while (!bytes.empty()) {
        if (m_used == 0 && bytes.size() >= kPieceSize) {
            // A whole piece of the caller's bytes (a stream written anew) is handed over as it is:
            // the sink sees the same pieces, and nothing is copied for them.
            m_sink(bytes.substr(0, kPieceSize));
            m_handedOver += kPieceSize;
            bytes.remove_prefix(kPieceSize);
            continue;
        }
        // Each step fills at most the rest of the current piece.
        size_t n = std::min(bytes.size(), kPieceSize - m_used);
        std::memcpy(m_piece.get() + m_used, bytes.data(), n);
        m_used += n;
        bytes.remove_prefix(n);
        HandOverWhenFull();
    }
}

void Output::PutLe32(uint32_t value) {
    // Bytes are written least significant first.
    const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 24)};
    Put(std::string_view(bytes, 4));
}

void Output::Fill(uint64_t length, char byte) {
    while (length > 0) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(length, kPieceSize - m_used));
        std::memset(m_piece.get() + m_used, byte, n);
        m_used += n;
        length -= n;
        HandOverWhenFull();
    }
}

void Output::PadTo(uint64_t unit) {
    // With 700 bytes written and a unit of 512, 324 zeros bring the total to 1024; at an exact
    // multiple the outer % 512 makes the count 0.
    Fill((unit - Written() % unit) % unit, '\0');
}

void Output::Copy(const SourceFile& source, const Extents& extents) {
    for (const Extent& extent : extents) {
        uint64_t offset = extent.offset;
        uint64_t left = extent.length;
        while (left > 0) {
            size_t n = static_cast<size_t>(std::min<uint64_t>(left, kPieceSize - m_used));
            // A short source throws Damage from ReadBytes, leaving this piece partly filled.
            ReadBytes(source, offset, m_piece.get() + m_used, n);
            m_used += n;
            offset += n;
            left -= n;
            HandOverWhenFull();
        }
    }
}

void Output::Finish() {
    if (m_used > 0) {
        m_sink(std::string_view(m_piece.get(), m_used));
        m_handedOver += m_used;
        m_used = 0;
    }
}

}  // namespace host::cfb
