// The compound file reader and writer on a large file, one step per run so that each run's peak
// memory is that step's (bench/cfb_bench.sh runs them under /usr/bin/time -v):
//
//   cfb_bench make SOURCE OUT MB   OUT: SOURCE with its workbook stream repeated to MB megabytes
//   cfb_bench read FILE            open FILE and read its workbook stream
//   cfb_bench rewrite FILE OUT     ... and write FILE to OUT with that stream replaced by its bytes
//   cfb_bench copy FILE OUT        write FILE to OUT with its smallest other stream replaced, so
//                                  that the workbook stream is copied from FILE piece by piece
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "host/containers/cfb/compound_file.h"

namespace {

using Clock = std::chrono::steady_clock;
using host::cfb::CompoundFile;

class File {
public:
    File(const std::string& path, int flags) : m_fd(open(path.c_str(), flags | O_CLOEXEC, 0644)) {
        if (m_fd < 0) {
            throw std::runtime_error(path + ": " + std::strerror(errno));
        }
    }
    ~File() { close(m_fd); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    uint64_t Size() const {
        struct stat st {};
        fstat(m_fd, &st);
        return static_cast<uint64_t>(st.st_size);
    }
    host::cfb::ReadAt Reader() const {
        return [fd = m_fd](uint64_t offset, char* buffer, size_t length) {
            while (length > 0) {
                ssize_t got = pread(fd, buffer, length, static_cast<off_t>(offset));
                if (got < 0 && errno == EINTR) {
                    continue;
                }
                if (got < 0) {
                    throw std::runtime_error(std::strerror(errno));
                }
                if (got == 0) {
                    return false;
                }
                buffer += got;
                length -= static_cast<size_t>(got);
                offset += static_cast<uint64_t>(got);
            }
            return true;
        };
    }
    host::cfb::Sink Writer() const {
        return [fd = m_fd](std::string_view bytes) {
            while (!bytes.empty()) {
                ssize_t put = write(fd, bytes.data(), bytes.size());
                if (put < 0 && errno == EINTR) {
                    continue;
                }
                if (put < 0) {
                    throw std::runtime_error(std::strerror(errno));
                }
                bytes.remove_prefix(static_cast<size_t>(put));
            }
        };
    }

private:
    int m_fd;
};

uint32_t Workbook(const CompoundFile& file) {
    for (const char* name : {"Workbook", "Book"}) {
        if (auto id = file.FindInRoot(name)) {
            return *id;
        }
    }
    throw std::runtime_error("no workbook stream");
}

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

void Report(const char* what, uint64_t bytes, double seconds) {
    std::printf("%-8s %8.1f MB in %7.3f s  %8.1f MB/s\n", what, bytes / 1e6, seconds, bytes / 1e6 / seconds);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::string step = argc > 2 ? argv[1] : "";
        File in(argc > 2 ? argv[2] : "/dev/null", O_RDONLY);
        Clock::time_point start = Clock::now();
        CompoundFile file(in.Reader(), in.Size());
        uint32_t workbook = Workbook(file);
        if (step == "make" && argc == 5) {
            std::string once = file.ReadStream(workbook);
            std::string bytes;
            while (bytes.size() < std::stoull(argv[4]) << 20) {
                bytes += once;
            }
            File out(argv[3], O_WRONLY | O_CREAT | O_TRUNC);
            file.Write(workbook, bytes, out.Writer());
        } else if (step == "read" && argc == 3) {
            std::string bytes = file.ReadStream(workbook);
            Report("read", bytes.size(), Seconds(start));
        } else if (step == "rewrite" && argc == 4) {
            std::string bytes = file.ReadStream(workbook);
            File out(argv[3], O_WRONLY | O_CREAT | O_TRUNC);
            start = Clock::now();
            file.Write(workbook, bytes, out.Writer());
            Report("rewrite", out.Size(), Seconds(start));
        } else if (step == "copy" && argc == 4) {
            uint32_t smallest = workbook;
            for (uint32_t id = 1; id < file.Entries().size(); ++id) {
                const host::cfb::Entry& entry = file.Entries()[id];
                if (entry.inTree && entry.type == host::cfb::EntryType::Stream && id != workbook &&
                    (smallest == workbook || entry.size < file.Entries()[smallest].size)) {
                    smallest = id;
                }
            }
            std::string bytes = file.ReadStream(smallest);
            File out(argv[3], O_WRONLY | O_CREAT | O_TRUNC);
            file.Write(smallest, bytes, out.Writer());
            Report("copy", out.Size(), Seconds(start));
        } else {
            std::fprintf(stderr,
                         "usage: cfb_bench make SOURCE OUT MB | read FILE | rewrite FILE OUT | copy FILE OUT\n");
            return 2;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "cfb_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
