/*
 * Writes until every byte is out, resuming after each short write and retrying on EINTR; a write
 * that returns zero bytes is reported as ENOSPC so that the caller gets an errno.
 */
#include "history/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace history {

bool WriteAll(int fd, std::string_view bytes) {
    for (size_t done = 0; done < bytes.size();) {
        ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            if (wrote == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        done += static_cast<size_t>(wrote);
    }
    return true;
}

}  // namespace history
