#include "host/containers/zip/inflating_part.h"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>

#include <algorithm>

#include "host/files/refusal.h"

namespace host {

namespace {

// How much is inflated between two reports of progress: small against a part worth a thread.
constexpr uint64_t kStep = uint64_t{256} << 10;
constexpr uint64_t kLargestInput = uint64_t{1} << 30;  // the inflater counts in 32 bits

}  // namespace

InflatingPart::InflatingPart(std::string bytes)
    : m_bytes(std::move(bytes)), m_data(m_bytes.data()), m_size(m_bytes.size()), m_ready(m_size), m_ended(true) {}

InflatingPart::InflatingPart(std::string compressed, uint64_t size, uint32_t crc, std::string path,
                             std::string shownName)
    : m_size(size), m_path(std::move(path)), m_shownName(std::move(shownName)) {
    m_bytes.reserve(size);
    m_data = m_bytes.data();
    m_worker =
        std::thread([this, compressed = std::move(compressed), crc]() mutable { Inflate(std::move(compressed), crc); });
}

InflatingPart::~InflatingPart() {
    if (m_worker.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_worker.join();
    }
}

// ISA-L rather than libdeflate, which inflates only whole streams, or zlib, at half the speed:
// reading at the inflater's pace only pays while the inflater is about as fast as libdeflate.
void InflatingPart::Inflate(std::string compressed, uint32_t expectedCrc) {
    auto state = std::make_unique<inflate_state>();
    isal_inflate_init(state.get());
    state->crc_flag = ISAL_DEFLATE;
    auto* in = reinterpret_cast<uint8_t*>(compressed.data());
    uint64_t inLeft = compressed.size();
    auto* out = reinterpret_cast<uint8_t*>(m_bytes.data());  // where m_data points
    uint64_t done = 0;
    uint32_t crc = 0;
    bool ok = true;
    while (true) {
        if (state->avail_in == 0 && inLeft > 0) {
            state->next_in = in;
            state->avail_in = static_cast<uint32_t>(std::min(inLeft, kLargestInput));
            in += state->avail_in;
            inLeft -= state->avail_in;
        }
        uint64_t room = std::min<uint64_t>(kStep, m_size - done);
        if (m_bytes.size() < done + room) {
            m_bytes.append(done + room - m_bytes.size(), '\0');  // within the room reserved
        }
        state->next_out = out + done;
        state->avail_out = static_cast<uint32_t>(room);
        uint32_t inBefore = state->avail_in;
        int result = isal_inflate(state.get());
        uint64_t got = room - state->avail_out;
        crc = libdeflate_crc32(crc, out + done, got);
        done += got;
        bool finished = state->block_state == ISAL_BLOCK_FINISH;
        if (result != ISAL_DECOMP_OK || (finished && done != m_size) ||
            (!finished && got == 0 && state->avail_in == inBefore && inLeft == 0)) {
            ok = false;  // damaged, longer or shorter than recorded
            break;
        }
        std::lock_guard lock(m_mutex);
        if (finished || m_stop) {
            ok = finished && crc == expectedCrc;
            break;
        }
        // The whole part is there only once its end and checksum are found right.
        m_ready = std::min(done, m_size - 1);
        m_progress.notify_all();
    }
    std::lock_guard lock(m_mutex);
    m_ready = ok ? m_size : done;
    m_failed = !ok;
    m_ended = true;
    m_progress.notify_all();
}

uint64_t InflatingPart::WaitFor(uint64_t count) const {
    count = std::min<uint64_t>(count, m_size);
    std::unique_lock lock(m_mutex);
    m_progress.wait(lock, [&] { return m_ready >= count || m_ended; });
    return m_failed ? std::min(m_ready, count > 0 ? count - 1 : 0) : m_ready;
}

std::string InflatingPart::Take() {
    WaitFor(m_size);
    if (m_worker.joinable()) {
        m_worker.join();
    }
    if (m_failed) {
        throw refusal::Damaged(m_path, m_shownName + " does not decompress to what the archive records");
    }
    return std::move(m_bytes);
}

}  // namespace host
