#include "host/xlsx/package.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "host/xlsx/refusal.h"

namespace host::xlsx {

namespace {

constexpr unsigned char kCompoundMagic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr size_t kCompoundScanLimit = size_t{64} << 20;

std::string Folder(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ReadFully(int fd, uint64_t offset, char* buffer, size_t length) {
    while (length > 0) {
        ssize_t got = pread(fd, buffer, length, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        buffer += got;
        length -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

std::string Utf16(std::string_view ascii) {
    std::string wide;
    for (char c : ascii) {
        wide += c;
        wide += '\0';
    }
    return wide;
}

// A compound (OLE2) file: an encrypted OOXML package, a legacy workbook or another Office file.
// The directory's stream names tell them apart; finding them in the bytes is enough to explain
// the refusal.
Failure CompoundRefusal(const std::string& path, int fd, uint64_t size) {
    std::string bytes(static_cast<size_t>(std::min<uint64_t>(size, kCompoundScanLimit)), '\0');
    if (!ReadFully(fd, 0, bytes.data(), bytes.size())) {
        return refusal::CannotRead(path, errno);
    }
    if (bytes.find(Utf16("EncryptedPackage")) != std::string::npos ||
        bytes.find(Utf16("EncryptionInfo")) != std::string::npos) {
        return refusal::PasswordProtected(path);
    }
    if (bytes.find(Utf16("Workbook")) != std::string::npos || bytes.find(Utf16("Book")) != std::string::npos) {
        return refusal::LegacyWorkbook(path);
    }
    return refusal::OtherOfficeFile(path);
}

std::string ZipReason(zip_error_t* error) {
    return zip_error_strerror(error);
}

// A precompressed entry handed to libzip: its stat says deflate, so libzip copies it as it is.
struct Precompressed {
    const Deflated* data;
    uint64_t position = 0;
    zip_error_t error;

    static zip_int64_t Callback(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        auto* self = static_cast<Precompressed*>(user);
        switch (command) {
            case ZIP_SOURCE_OPEN:
                self->position = 0;
                return 0;
            case ZIP_SOURCE_READ: {
                uint64_t left = self->data->bytes.size() - self->position;
                uint64_t n = std::min<uint64_t>(left, length);
                std::memcpy(data, self->data->bytes.data() + self->position, n);
                self->position += n;
                return static_cast<zip_int64_t>(n);
            }
            case ZIP_SOURCE_CLOSE:
                return 0;
            case ZIP_SOURCE_STAT: {
                auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &self->error);
                if (!st) {
                    return -1;
                }
                zip_stat_init(st);
                st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC |
                            ZIP_STAT_ENCRYPTION_METHOD;
                st->size = self->data->size;
                st->comp_size = self->data->bytes.size();
                st->comp_method = ZIP_CM_DEFLATE;
                st->encryption_method = ZIP_EM_NONE;
                st->crc = self->data->crc;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&self->error, data, length);
            case ZIP_SOURCE_FREE:
                zip_error_fini(&self->error);
                delete self;
                return 0;
            case ZIP_SOURCE_SUPPORTS:
                return ZIP_SOURCE_SUPPORTS_READABLE;
            default:
                zip_error_set(&self->error, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }
};

}  // namespace

// The archive's own source: reads the open file, and writes a new file beside it that replaces
// it on commit.
struct Package::Source {
    std::string path;
    int fd = -1;
    uint64_t size = 0;
    time_t mtime = 0;
    struct stat opened {};  // the file as it was opened
    uint64_t readPosition = 0;
    zip_error_t error;
    WriteFault writeFault;

    // Writing.
    std::string target;  // the real file behind path
    std::string tempPath;
    int tempFd = -1;
    uint64_t writePosition = 0;
    uint64_t writeEnd = 0;
    struct stat targetStat {};
    std::string failure;  // why writing failed, for the user
    bool folderRefused = false;
    bool replacesOwnFile = false;
    bool changedElsewhere = false;

    Source() { zip_error_init(&error); }
    ~Source() {
        Rollback();
        if (fd >= 0) {
            close(fd);
        }
        zip_error_fini(&error);
    }

    zip_int64_t Fail(int zipError, int systemError) {
        if (failure.empty() && systemError != 0) {
            failure = refusal::SystemReason(systemError);
        }
        zip_error_set(&error, zipError, systemError);
        return -1;
    }

    void Rollback() {
        if (tempFd >= 0) {
            close(tempFd);
            tempFd = -1;
        }
        if (!tempPath.empty()) {
            unlink(tempPath.c_str());
            tempPath.clear();
        }
    }

    zip_int64_t BeginWrite() {
        std::string folder = Folder(target);
        // Unnamed until it is complete: a save killed midway leaves nothing in the folder.
        // The name is given later through /proc; without it, a named file from the start.
        bool unnamed = access("/proc/self/fd", X_OK) == 0;
        tempFd = unnamed ? open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600) : -1;
        if (tempFd < 0 && (!unnamed || errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
            std::string pattern = TempPattern();
            tempFd = mkostemp(pattern.data(), O_CLOEXEC);
            if (tempFd >= 0) {
                tempPath = pattern;
            }
        }
        if (tempFd < 0) {
            folderRefused = errno == EACCES || errno == EPERM;
            return Fail(ZIP_ER_TMPOPEN, errno);
        }
        writePosition = 0;
        writeEnd = 0;
        return 0;
    }

    std::string TempPattern() const { return Folder(target) + "/." + BaseName(target) + ".saving-XXXXXX"; }

    // Gives the unnamed file a hidden name beside the target, for the rename that replaces it.
    bool NameTempFile() {
        if (!tempPath.empty()) {
            return true;
        }
        std::string procPath = "/proc/self/fd/" + std::to_string(tempFd);
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string pattern = TempPattern();
            // mkstemp's naming without its file: take a fresh name and link the file there.
            int probe = mkostemp(pattern.data(), O_CLOEXEC);
            if (probe < 0) {
                return false;
            }
            close(probe);
            unlink(pattern.c_str());
            if (linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, pattern.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                tempPath = pattern;
                return true;
            }
            if (errno != EEXIST) {
                return false;
            }
        }
        return false;
    }

    zip_int64_t Write(const void* data, uint64_t length) {
        if (writeFault && writeFault(writePosition, length)) {
            return Fail(ZIP_ER_WRITE, ENOSPC);
        }
        const char* bytes = static_cast<const char*>(data);
        uint64_t left = length;
        while (left > 0) {
            ssize_t done = pwrite(tempFd, bytes, left, static_cast<off_t>(writePosition));
            if (done < 0 && errno == EINTR) {
                continue;
            }
            if (done <= 0) {
                return Fail(ZIP_ER_WRITE, done < 0 ? errno : ENOSPC);
            }
            bytes += done;
            left -= static_cast<uint64_t>(done);
            writePosition += static_cast<uint64_t>(done);
        }
        writeEnd = std::max(writeEnd, writePosition);
        return static_cast<zip_int64_t>(length);
    }

    zip_int64_t Commit() {
        // On disk before it replaces the original, with the original's permissions and owner.
        if (fsync(tempFd) != 0) {
            return Fail(ZIP_ER_WRITE, errno);
        }
        if (fchmod(tempFd, targetStat.st_mode & 07777) != 0) {
            return Fail(ZIP_ER_WRITE, errno);
        }
        if (fchown(tempFd, targetStat.st_uid, targetStat.st_gid) != 0) {
            // Only the owner's group may be given away without privileges; the mode still holds.
        }
        if (!NameTempFile()) {
            return Fail(ZIP_ER_TMPOPEN, errno);
        }
        if (close(tempFd) != 0) {
            tempFd = -1;
            return Fail(ZIP_ER_CLOSE, errno);
        }
        tempFd = -1;
        if (replacesOwnFile && !StillAsOpened()) {
            changedElsewhere = true;
            return Fail(ZIP_ER_CHANGED, 0);
        }
        if (rename(tempPath.c_str(), target.c_str()) != 0) {
            return Fail(ZIP_ER_RENAME, errno);
        }
        tempPath.clear();
        int folder = open(Folder(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            fsync(folder);
            close(folder);
        }
        return 0;
    }

    // Whether the file at the target is still the one that was opened, unchanged: another program,
    // or another conversion of the same file, may have saved it since, and replacing it would undo
    // that save unseen. The lock on the opened file makes this check and the rename that follows
    // one step for every saver that takes it; it holds until the file is closed. Where there are
    // no such locks (some network file systems) the check alone narrows the window.
    bool StillAsOpened() const {
        bool locked = flock(fd, LOCK_EX) == 0;
        struct stat now {};
        bool same = stat(target.c_str(), &now) == 0 && now.st_dev == opened.st_dev && now.st_ino == opened.st_ino &&
                    now.st_size == opened.st_size && now.st_mtim.tv_sec == opened.st_mtim.tv_sec &&
                    now.st_mtim.tv_nsec == opened.st_mtim.tv_nsec;
        if (locked && !same) {
            flock(fd, LOCK_UN);  // the file stays open for reading; nobody must wait for it
        }
        return same;
    }

    static zip_int64_t Callback(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        auto* self = static_cast<Source*>(user);
        switch (command) {
            case ZIP_SOURCE_OPEN:
                self->readPosition = 0;
                return 0;
            case ZIP_SOURCE_READ: {
                uint64_t n = std::min<uint64_t>(length, self->size - std::min(self->size, self->readPosition));
                if (n > 0 && !ReadFully(self->fd, self->readPosition, static_cast<char*>(data), n)) {
                    return self->Fail(ZIP_ER_READ, errno ? errno : EIO);
                }
                self->readPosition += n;
                return static_cast<zip_int64_t>(n);
            }
            case ZIP_SOURCE_CLOSE:
                return 0;
            case ZIP_SOURCE_SEEK: {
                zip_int64_t position =
                    zip_source_seek_compute_offset(self->readPosition, self->size, data, length, &self->error);
                if (position < 0) {
                    return -1;
                }
                self->readPosition = static_cast<uint64_t>(position);
                return 0;
            }
            case ZIP_SOURCE_TELL:
                return static_cast<zip_int64_t>(self->readPosition);
            case ZIP_SOURCE_STAT: {
                auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &self->error);
                if (!st) {
                    return -1;
                }
                zip_stat_init(st);
                st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
                st->size = self->size;
                st->mtime = self->mtime;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&self->error, data, length);
            case ZIP_SOURCE_FREE:
                return 0;  // owned by the Package
            case ZIP_SOURCE_BEGIN_WRITE:
                return self->BeginWrite();
            case ZIP_SOURCE_WRITE:
                return self->Write(data, length);
            case ZIP_SOURCE_SEEK_WRITE: {
                zip_int64_t position =
                    zip_source_seek_compute_offset(self->writePosition, self->writeEnd, data, length, &self->error);
                if (position < 0) {
                    return -1;
                }
                self->writePosition = static_cast<uint64_t>(position);
                return 0;
            }
            case ZIP_SOURCE_TELL_WRITE:
                return static_cast<zip_int64_t>(self->writePosition);
            case ZIP_SOURCE_COMMIT_WRITE:
                return self->Commit();
            case ZIP_SOURCE_ROLLBACK_WRITE:
                self->Rollback();
                return 0;
            case ZIP_SOURCE_SUPPORTS:
                return ZIP_SOURCE_SUPPORTS_WRITABLE;
            default:
                zip_error_set(&self->error, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }
};

Package::Package(std::string path, WriteFault writeFault)
    : m_path(std::move(path)), m_writeFault(std::move(writeFault)) {
    OpenArchive();
}

Package::~Package() {
    CloseArchive();
}

void Package::CloseArchive() {
    if (m_archive) {
        zip_discard(m_archive);
        m_archive = nullptr;
    }
    m_source.reset();
}

void Package::OpenArchive(int openFile) {
    auto source = std::make_unique<Source>();
    source->path = m_path;
    source->writeFault = m_writeFault;
    struct stat st {};
    if (openFile >= 0) {
        source->fd = openFile;
    } else {
        if (stat(m_path.c_str(), &st) != 0) {
            if (errno == ENOENT || errno == ENOTDIR) {
                throw refusal::NotFound(m_path);
            }
            throw refusal::CannotRead(m_path, errno);
        }
        if (!S_ISREG(st.st_mode)) {
            throw refusal::NotAFile(m_path);
        }
        source->fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (source->fd < 0) {
            throw refusal::CannotRead(m_path, errno);
        }
    }
    if (fstat(source->fd, &st) != 0) {
        throw refusal::CannotRead(m_path, errno);
    }
    source->size = static_cast<uint64_t>(st.st_size);
    source->mtime = st.st_mtime;
    source->opened = st;
    if (source->size == 0) {
        throw refusal::EmptyFile(m_path);
    }
    char magic[8] = {};
    size_t magicLength = static_cast<size_t>(std::min<uint64_t>(sizeof magic, source->size));
    if (!ReadFully(source->fd, 0, magic, magicLength)) {
        throw refusal::CannotRead(m_path, errno ? errno : EIO);
    }
    if (magicLength == sizeof magic && std::memcmp(magic, kCompoundMagic, sizeof magic) == 0) {
        throw CompoundRefusal(m_path, source->fd, source->size);
    }
    bool zipLike = magicLength >= 2 && magic[0] == 'P' && magic[1] == 'K';

    zip_source_t* zipSource = zip_source_function_create(Source::Callback, source.get(), nullptr);
    if (!zipSource) {
        throw std::bad_alloc();
    }
    zip_error_t error;
    zip_error_init(&error);
    m_archive = zip_open_from_source(zipSource, 0, &error);
    if (!m_archive) {
        zip_source_free(zipSource);
        int code = zip_error_code_zip(&error);
        std::string reason = ZipReason(&error);
        zip_error_fini(&error);
        if (!zipLike) {
            throw refusal::NotAWorkbook(m_path, "it is not a zip package");
        }
        if (code == ZIP_ER_NOZIP) {
            throw refusal::Damaged(m_path, "the archive is truncated or its table of contents is missing");
        }
        if (code == ZIP_ER_READ || code == ZIP_ER_SEEK) {
            throw refusal::CannotRead(m_path, EIO);
        }
        if (code == ZIP_ER_MEMORY) {
            throw std::bad_alloc();
        }
        throw refusal::Damaged(m_path, "the archive's table of contents is broken (" + reason + ")");
    }
    zip_error_fini(&error);
    m_source = std::move(source);
}

int64_t Package::Index(std::string_view name) const {
    // Part names are case-insensitive.
    return zip_name_locate(m_archive, std::string(name).c_str(), ZIP_FL_NOCASE | ZIP_FL_ENC_RAW);
}

bool Package::Has(std::string_view name) const {
    return Index(name) >= 0;
}

uint64_t Package::Size(std::string_view name) const {
    int64_t index = Index(name);
    zip_stat_t st;
    if (index < 0 || zip_stat_index(m_archive, static_cast<zip_uint64_t>(index), 0, &st) != 0) {
        throw refusal::Damaged(m_path, "the part \"" + std::string(name) + "\" is missing");
    }
    return st.size;
}

namespace {

struct ZipFileClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFile = std::unique_ptr<zip_file_t, ZipFileClose>;

}  // namespace

std::string Package::Read(std::string_view name) const {
    std::string shownName = "the part \"" + std::string(name) + "\"";
    int64_t index = Index(name);
    zip_stat_t st;
    if (index < 0 || zip_stat_index(m_archive, static_cast<zip_uint64_t>(index), 0, &st) != 0) {
        throw refusal::Damaged(m_path, shownName + " is missing");
    }
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
        throw refusal::PasswordProtected(m_path);
    }
    // The sizes are the archive's own word: no part's bytes can outgrow the file that holds them.
    if (st.comp_size > m_source->size || (st.comp_method == ZIP_CM_STORE && st.size != st.comp_size)) {
        throw refusal::Damaged(m_path, shownName + " records a size that the archive cannot hold");
    }
    if (st.size > kMaxPartSize) {
        throw refusal::TooLarge(m_path, shownName + " is larger than 2 GB");
    }
    if (st.size > kBombThreshold && st.size / kMaxRatio > st.comp_size) {
        throw refusal::TooLarge(m_path, shownName + " expands more than any real workbook part (an archive bomb)");
    }
    std::string out;
    if (st.comp_method == ZIP_CM_DEFLATE) {
        ZipFile file(zip_fopen_index(m_archive, static_cast<zip_uint64_t>(index), ZIP_FL_COMPRESSED));
        if (!file) {
            throw refusal::Damaged(m_path, shownName + " cannot be read (" + zip_strerror(m_archive) + ")");
        }
        std::string compressed(st.comp_size, '\0');
        zip_int64_t got = zip_fread(file.get(), compressed.data(), compressed.size());
        if (got < 0 || static_cast<uint64_t>(got) != st.comp_size) {
            throw refusal::Damaged(m_path, shownName + " is cut short");
        }
        if (!InflateExactly(compressed, st.size, out) || Crc32(out) != st.crc) {
            throw refusal::Damaged(m_path, shownName + " does not decompress to what the archive records");
        }
        return out;
    }
    ZipFile file(zip_fopen_index(m_archive, static_cast<zip_uint64_t>(index), 0));
    if (!file) {
        throw refusal::Damaged(m_path, shownName + " cannot be read (" + zip_strerror(m_archive) + ")");
    }
    out.assign(st.size + 1, '\0');
    uint64_t total = 0;
    while (total < out.size()) {
        zip_int64_t got = zip_fread(file.get(), out.data() + total, out.size() - total);
        if (got < 0) {
            throw refusal::Damaged(m_path, shownName + " cannot be read (" + zip_file_strerror(file.get()) + ")");
        }
        if (got == 0) {
            break;
        }
        total += static_cast<uint64_t>(got);
    }
    if (total != st.size) {
        throw refusal::Damaged(m_path, shownName + " does not have the size the archive records");
    }
    out.resize(total);
    return out;
}

void Package::Stream(std::string_view name, const std::function<bool(std::string_view)>& sink) const {
    int64_t index = Index(name);
    if (index < 0) {
        throw refusal::Damaged(m_path, "the part \"" + std::string(name) + "\" is missing");
    }
    ZipFile file(zip_fopen_index(m_archive, static_cast<zip_uint64_t>(index), 0));
    if (!file) {
        throw refusal::Damaged(m_path, "the part \"" + std::string(name) + "\" cannot be read");
    }
    std::string buffer(1 << 20, '\0');
    uint64_t total = 0;
    while (true) {
        zip_int64_t got = zip_fread(file.get(), buffer.data(), buffer.size());
        if (got < 0) {
            throw refusal::Damaged(m_path, "the part \"" + std::string(name) + "\" cannot be read");
        }
        total += static_cast<uint64_t>(got);
        if (got == 0 || total > kMaxPartSize || !sink(std::string_view(buffer.data(), static_cast<size_t>(got)))) {
            return;
        }
    }
}

void Package::Save(const std::map<std::string, const Deflated*>& replaced, const std::vector<std::string>& removed) {
    Write(m_path, replaced, removed, false);
}

void Package::SaveCopyAs(const std::string& path, const std::map<std::string, const Deflated*>& replaced,
                         const std::vector<std::string>& removed) {
    Write(path, replaced, removed, true);
}

void Package::Write(const std::string& path, const std::map<std::string, const Deflated*>& replaced,
                    const std::vector<std::string>& removed, bool copy) {
    if (!m_source) {  // a save that found the file changed elsewhere could not read it again
        throw refusal::SaveFailed(path, "the file it was opened from can no longer be read");
    }
    Source& source = *m_source;
    source.failure.clear();
    source.folderRefused = false;
    source.changedElsewhere = false;
    bool own = !copy;
    source.replacesOwnFile = own;
    // The real file behind the path (a symbolic link is saved through); a copy may be new.
    char resolved[PATH_MAX];
    struct stat existing {};
    bool exists = stat(path.c_str(), &existing) == 0;
    if (exists && realpath(path.c_str(), resolved)) {
        source.target = resolved;
        source.targetStat = existing;
        if (!own && fstat(source.fd, &existing) == 0 && existing.st_dev == source.targetStat.st_dev &&
            existing.st_ino == source.targetStat.st_ino) {
            throw refusal::SaveFailed(path, "a copy cannot replace the workbook it is a copy of");
        }
    } else if (own) {
        throw refusal::SaveFailed(path, "it can no longer be found: " + refusal::SystemReason(errno));
    } else if (realpath(Folder(path).c_str(), resolved)) {
        source.target = std::string(resolved) + "/" + BaseName(path);
        fstat(source.fd, &source.targetStat);  // a new copy gets the workbook's permissions
    } else {
        throw refusal::SaveFailed(path, "its folder cannot be found: " + refusal::SystemReason(errno));
    }
    // Permission bits count even for a privileged user: read-only means read-only.
    if (exists && ((source.targetStat.st_mode & 0222) == 0 || access(source.target.c_str(), W_OK) != 0)) {
        if (errno == EROFS) {
            throw refusal::SaveFailed(path, "the drive is read-only");
        }
        throw refusal::ReadOnlyFile(path);
    }
    std::string folder = Folder(source.target);
    struct stat folderStat {};
    if (stat(folder.c_str(), &folderStat) != 0 || (folderStat.st_mode & 0222) == 0 ||
        access(folder.c_str(), W_OK | X_OK) != 0) {
        throw refusal::ReadOnlyFolder(path, folder);
    }
    if (replaced.empty() && removed.empty()) {
        if (!own) {
            CopyFile(path);  // libzip writes nothing for an archive without changes
        }
        return;
    }

    for (const auto& [name, data] : replaced) {
        int64_t index = Index(name);
        auto* user = new Precompressed{data, 0, {}};
        zip_error_init(&user->error);
        zip_source_t* entrySource = zip_source_function(m_archive, Precompressed::Callback, user);
        if (!entrySource) {
            Precompressed::Callback(user, nullptr, 0, ZIP_SOURCE_FREE);
            throw std::bad_alloc();
        }
        bool ok = index >= 0 ? zip_file_replace(m_archive, static_cast<zip_uint64_t>(index), entrySource, 0) == 0
                             : zip_file_add(m_archive, name.c_str(), entrySource, ZIP_FL_ENC_UTF_8) >= 0;
        if (!ok) {
            zip_source_free(entrySource);
            std::string reason = zip_strerror(m_archive);
            CloseArchive();
            OpenArchive();
            throw refusal::SaveFailed(path, reason);
        }
    }
    for (const auto& name : removed) {
        int64_t index = Index(name);
        if (index >= 0) {
            zip_delete(m_archive, static_cast<zip_uint64_t>(index));
        }
    }
    if (zip_close(m_archive) != 0) {
        std::string reason = source.failure.empty() ? std::string(zip_strerror(m_archive)) : source.failure;
        bool folderRefused = source.folderRefused;
        bool changedElsewhere = source.changedElsewhere;
        // The file at the path is another one now: go on reading the one that was opened, and
        // let every further save fail the same way.
        int openFile = changedElsewhere ? fcntl(source.fd, F_DUPFD_CLOEXEC, 0) : -1;
        struct stat opened = source.opened;
        CloseArchive();
        if (changedElsewhere) {
            try {
                OpenArchive(openFile);
                m_source->opened = opened;
            } catch (const Failure&) {
                // Written over in place with something unreadable: nothing is left to read.
            }
            throw refusal::ChangedElsewhere(path);
        }
        OpenArchive();
        if (folderRefused) {
            throw refusal::ReadOnlyFolder(path, folder);
        }
        throw refusal::SaveFailed(path, reason);
    }
    // libzip has let go of the archive; read the workbook's own file again (new or not).
    m_archive = nullptr;
    m_source.reset();
    OpenArchive();
}

void Package::CopyFile(const std::string& path) {
    Source& source = *m_source;
    auto fail = [&] {
        std::string reason = source.failure.empty() ? std::string("the copy could not be written") : source.failure;
        bool folderRefused = source.folderRefused;
        source.Rollback();
        if (folderRefused) {
            throw refusal::ReadOnlyFolder(path, Folder(source.target));
        }
        throw refusal::SaveFailed(path, reason);
    };
    if (source.BeginWrite() != 0) {
        fail();
    }
    std::string buffer(1 << 20, '\0');
    for (uint64_t offset = 0; offset < source.size; offset += buffer.size()) {
        uint64_t length = std::min<uint64_t>(buffer.size(), source.size - offset);
        if (!ReadFully(source.fd, offset, buffer.data(), length)) {
            source.failure = "the workbook could not be read again";
            fail();
        }
        if (source.Write(buffer.data(), length) < 0) {
            fail();
        }
    }
    if (source.Commit() != 0) {
        fail();
    }
}

}  // namespace host::xlsx
