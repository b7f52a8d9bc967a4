// A part's bytes inflated on a thread of their own, readable as they come in: a reader of a large
// part works on its start while its end is still being inflated, and both cores are busy.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace host {

class InflatingPart {
public:
    // A part already whole (stored, small, or read some other way).
    explicit InflatingPart(std::string bytes);
    // Starts inflating the raw deflate stream compressed into size bytes, which must have the
    // checksum crc; failure names the part shownName of the file path.
    InflatingPart(std::string compressed, uint64_t size, uint32_t crc, std::string path, std::string shownName);
    ~InflatingPart();  // stops the inflating
    InflatingPart(const InflatingPart&) = delete;
    InflatingPart& operator=(const InflatingPart&) = delete;

    uint64_t Size() const { return m_size; }
    // All the part's bytes to come; only the first WaitFor() of them are there yet.
    std::string_view Bytes() const { return {m_data, m_size}; }
    // Waits until at least count bytes (at most the size) are there, or the inflating has failed;
    // returns how many are there.
    uint64_t WaitFor(uint64_t count) const;
    // The whole part, once inflated; fails with the refusal a damaged part gets.
    std::string Take();

private:
    void Inflate(std::string compressed, uint32_t crc);

    // Room for the whole part from the start, so that m_data stays where it is; the inflater sizes
    // it a step at a time as it writes, so that no thread fills it with zeros first.
    std::string m_bytes;
    const char* m_data = nullptr;
    uint64_t m_size = 0;
    std::string m_path;
    std::string m_shownName;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_progress;
    uint64_t m_ready = 0;  // under m_mutex
    bool m_ended = false;  // under m_mutex
    bool m_failed = false;
    bool m_stop = false;  // under m_mutex
    std::thread m_worker;
};

}  // namespace host
