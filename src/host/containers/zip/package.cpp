/*
 * Gives a workbook's zip archive to libzip and takes parts out of it, checked against what the
 * archive records, or writes it back with some parts replaced or removed. libzip reads the opened
 * file through a Source callback, which also sends the new archive's bytes to a SafeSave while a
 * save is running. Parts come out whole through Read, through an InflatingPart that ReadInflating
 * starts for large deflated parts, or in pieces through Stream. A save stages its changes on the
 * open archive, lets zip_close write them, and then opens the archive again, from the new file
 * when the save went over the workbook's own path. m_source is null only when no archive could be
 * opened again after a save, and every further save then fails.
 */
#include "host/containers/zip/package.h"

#include <fcntl.h>
#include <zip.h>

#include <cerrno>
#include <cstring>

#include "host/files/refusal.h"
#include "host/files/save_observer.h"

namespace host {

namespace {

std::string ZipReason(zip_error_t* error) {
    return zip_error_strerror(error);
}

// A precompressed entry handed to libzip: its stat says deflate, so libzip copies it as it is.
struct Precompressed {
    // Holds the stream already deflated, its inflated size and its crc, which the STAT answer
    // passes to libzip.
    const Deflated* data;
    // How far READ has got into data->bytes; OPEN sets it back to 0, so libzip can read the entry
    // again from its start.
    uint64_t position = 0;
    zip_error_t error;

    static zip_int64_t Callback(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        auto* self = static_cast<Precompressed*>(user);
        switch (command) {
            case ZIP_SOURCE_OPEN:
                self->position = 0;
                return 0;
            case ZIP_SOURCE_READ: {
                // Never below zero, because each READ moves position on by at most what is left;
                // at the end n is 0, which tells libzip the entry has ended.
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
                // The compressed size, method and crc are what let libzip copy the bytes as they
                // are instead of deflating them again.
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
            // libzip owns this object once zip_source_function has taken it, so it is freed here
            // when libzip lets go of the source, and by no one else.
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

bool LooksLikeZip(std::string_view head) {
    // Only the two-letter signature that local headers and the central directory begin with;
    // OpenArchive uses it to tell a file that is not a zip from a zip that is broken.
    return head.size() >= 2 && head[0] == 'P' && head[1] == 'K';
}

// The archive's own source: reads the opened file, and writes the new one through a safe save.
struct ZipPackage::Source {
    const OpenedFile* file = nullptr;
    uint64_t readPosition = 0;
    zip_error_t error;
    // Set by Write just before zip_close; while it is null, BEGIN_WRITE fails, so the archive
    // cannot be written back outside a save.
    SafeSave* save = nullptr;  // while writing
    uint64_t writePosition = 0;
    // libzip writes in pieces of a few KiB; they reach the file in writes of about a MiB.
    static constexpr size_t kWriteBuffer = size_t{1} << 20;
    // Bytes waiting to be written, which belong at pendingAt and run on without a gap; Flush
    // empties it even when the write fails.
    std::string pending;
    uint64_t pendingAt = 0;

    bool Flush() {
        bool written = pending.empty() || save->WriteAt(pendingAt, pending.data(), pending.size());
        pending.clear();
        return written;
    }
    bool Write(const void* data, uint64_t length) {
        // A write that does not carry on from the end of pending (after a seek) first sends out
        // what is pending, because pending can only hold one run of bytes.
        if (!pending.empty() && writePosition != pendingAt + pending.size() && !Flush()) {
            return false;
        }
        // A piece as large as the buffer goes straight to the file instead of being copied. With 4
        // KiB pieces, 256 of them fill pending to 1 MiB, and the 256th call flushes it.
        if (pending.empty() && length >= kWriteBuffer) {
            return save->WriteAt(writePosition, data, length);
        }
        if (pending.empty()) {
            pendingAt = writePosition;
        }
        pending.append(static_cast<const char*>(data), length);
        return pending.size() < kWriteBuffer || Flush();
    }

    Source() { zip_error_init(&error); }
    ~Source() { zip_error_fini(&error); }

    zip_int64_t Fail(int zipError, int systemError) {
        zip_error_set(&error, zipError, systemError);
        return -1;
    }

    static zip_int64_t Callback(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        auto* self = static_cast<Source*>(user);
        uint64_t size = self->file->Size();
        switch (command) {
            case ZIP_SOURCE_OPEN:
                self->readPosition = 0;
                return 0;
            case ZIP_SOURCE_READ: {
                // The inner min keeps the subtraction from wrapping when a seek went past the end,
                // so reading there gives 0 bytes.
                uint64_t n = std::min<uint64_t>(length, size - std::min(size, self->readPosition));
                if (n > 0 && !self->file->ReadAt(self->readPosition, static_cast<char*>(data), n)) {
                    // errno may not be set by a ReadAt that failed, so EIO stands in and the error
                    // always carries a system code.
                    return self->Fail(ZIP_ER_READ, errno ? errno : EIO);
                }
                self->readPosition += n;
                return static_cast<zip_int64_t>(n);
            }
            case ZIP_SOURCE_CLOSE:
                return 0;
            case ZIP_SOURCE_SEEK: {
                // libzip works out the offset from SEEK_SET, SEEK_CUR or SEEK_END against the
                // file's size, and fails when it would come out negative.
                zip_int64_t position =
                    zip_source_seek_compute_offset(self->readPosition, size, data, length, &self->error);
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
                st->size = size;
                st->mtime = self->file->Opened().st_mtime;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&self->error, data, length);
            case ZIP_SOURCE_FREE:
                // Not deleted here: the package owns it through m_source, and zip_discard and
                // zip_close both free the libzip source.
                return 0;  // owned by the package
            case ZIP_SOURCE_BEGIN_WRITE:
                if (!self->save || !self->save->Begin()) {
                    return self->Fail(ZIP_ER_TMPOPEN, 0);
                }
                // Each write attempt starts again from offset 0 with an empty buffer.
                self->writePosition = 0;
                self->pending.clear();
                return 0;
            case ZIP_SOURCE_WRITE:
                if (!self->Write(data, length)) {
                    return self->Fail(ZIP_ER_WRITE, 0);
                }
                self->writePosition += length;
                return static_cast<zip_int64_t>(length);
            case ZIP_SOURCE_SEEK_WRITE: {
                // Flushed before writePosition moves, because pending is written at pendingAt and
                // must not pick up bytes from the new position.
                if (!self->Flush()) {
                    return self->Fail(ZIP_ER_WRITE, 0);
                }
                // Offsets are taken against the end of what has been written so far, not against
                // the file that was read.
                zip_int64_t position = zip_source_seek_compute_offset(self->writePosition, self->save->WrittenEnd(),
                                                                      data, length, &self->error);
                if (position < 0) {
                    return -1;
                }
                self->writePosition = static_cast<uint64_t>(position);
                return 0;
            }
            case ZIP_SOURCE_TELL_WRITE:
                return static_cast<zip_int64_t>(self->writePosition);
            case ZIP_SOURCE_COMMIT_WRITE:
                // Pending bytes are flushed before the commit; without that the archive's last
                // bytes, its central directory, would never reach the file.
                return self->Flush() && self->save->Commit() ? 0 : self->Fail(ZIP_ER_WRITE, 0);
            case ZIP_SOURCE_ROLLBACK_WRITE:
                self->pending.clear();
                self->save->Rollback();
                return 0;
            case ZIP_SOURCE_SUPPORTS:
                return ZIP_SOURCE_SUPPORTS_WRITABLE;
            default:
                zip_error_set(&self->error, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }
};

ZipPackage::ZipPackage(std::unique_ptr<OpenedFile> file, WriteFault writeFault)
    : m_file(std::move(file)), m_writeFault(std::move(writeFault)) {
    // Throws the refusal that OpenArchive chooses, so a package always holds an open archive once
    // it has been built.
    OpenArchive();
}

ZipPackage::~ZipPackage() {
    // Discards the archive together with any changes staged on it: nothing is written unless Write
    // closes it.
    CloseArchive();
}

void ZipPackage::CloseArchive() {
    if (m_archive) {
        zip_discard(m_archive);
        m_archive = nullptr;
    }
    // Reset only after the archive is discarded, because libzip may still call the Source callback
    // while it lets go.
    m_source.reset();
}

void ZipPackage::OpenArchive() {
    auto source = std::make_unique<Source>();
    source->file = m_file.get();
    // The source gets its own error, so nullptr here only means that creating it failed, which can
    // only be for lack of memory.
    zip_source_t* zipSource = zip_source_function_create(Source::Callback, source.get(), nullptr);
    if (!zipSource) {
        throw std::bad_alloc();
    }
    zip_error_t error;
    zip_error_init(&error);
    m_archive = zip_open_from_source(zipSource, 0, &error);
    if (!m_archive) {
        // The source is freed by hand because open failed; FREE leaves the Source object alone, so
        // the unique_ptr still deletes it.
        zip_source_free(zipSource);
        int code = zip_error_code_zip(&error);
        std::string reason = ZipReason(&error);
        zip_error_fini(&error);
        // The signature is checked before the error code, so a file that is no zip at all always
        // gets NotAWorkbook, whatever libzip reported.
        if (!LooksLikeZip(m_file->Head(2))) {
            throw refusal::NotAWorkbook(Path(), "it is not a zip package");
        }
        if (code == ZIP_ER_NOZIP) {
            throw refusal::Damaged(Path(), "the archive is truncated or its table of contents is missing");
        }
        if (code == ZIP_ER_READ || code == ZIP_ER_SEEK) {
            throw refusal::CannotRead(Path(), EIO);
        }
        if (code == ZIP_ER_MEMORY) {
            throw std::bad_alloc();
        }
        throw refusal::Damaged(Path(), "the archive's table of contents is broken (" + reason + ")");
    }
    zip_error_fini(&error);
    // Kept only once the archive is open, so a null m_source means that no archive is there to
    // read.
    m_source = std::move(source);
}

std::vector<std::string> ZipPackage::Names() const {
    std::vector<std::string> names;
    zip_int64_t count = zip_get_num_entries(m_archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(m_archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        // An entry whose name cannot be read stays in the list as an empty name, so positions in
        // the list still match entry indices.
        names.emplace_back(name ? name : "");
    }
    return names;
}

int64_t ZipPackage::Index(std::string_view name) const {
    // Part names are case-insensitive.
    return zip_name_locate(m_archive, std::string(name).c_str(), ZIP_FL_NOCASE | ZIP_FL_ENC_RAW);
}

bool ZipPackage::Has(std::string_view name) const {
    return Index(name) >= 0;
}

uint64_t ZipPackage::Size(std::string_view name) const {
    int64_t index = Index(name);
    zip_stat_t st;
    if (index < 0 || zip_stat_index(m_archive, static_cast<zip_uint64_t>(index), 0, &st) != 0) {
        throw refusal::Damaged(Path(), "the part \"" + std::string(name) + "\" is missing");
    }
    return st.size;
}

namespace {

struct ZipFileClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFile = std::unique_ptr<zip_file_t, ZipFileClose>;

}  // namespace

// Every limit is checked before any byte of the part is read, using only the sizes the central
// directory records.
zip_stat_t ZipPackage::Checked(std::string_view name, const std::string& shownName) const {
    int64_t index = Index(name);
    zip_stat_t st;
    if (index < 0 || zip_stat_index(m_archive, static_cast<zip_uint64_t>(index), 0, &st) != 0) {
        throw refusal::Damaged(Path(), shownName + " is missing");
    }
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
        throw refusal::PasswordProtected(Path());
    }
    // The sizes are the archive's own word: no part's bytes can outgrow the file that holds them.
    if (st.comp_size > m_file->Size() || (st.comp_method == ZIP_CM_STORE && st.size != st.comp_size)) {
        throw refusal::Damaged(Path(), shownName + " records a size that the archive cannot hold");
    }
    if (st.size > kMaxPartSize) {
        throw refusal::TooLarge(Path(), shownName + " is larger than 2 GB");
    }
    // Only parts larger than kBombThreshold are tested; for those, a part that is more than
    // kMaxRatio times its compressed size is refused.
    if (st.size > kBombThreshold && st.size / kMaxRatio > st.comp_size) {
        throw refusal::TooLarge(Path(), shownName + " expands more than any real workbook part (an archive bomb)");
    }
    return st;
}

std::string ZipPackage::Compressed(const zip_stat_t& st, const std::string& shownName) const {
    // ZIP_FL_COMPRESSED gives the raw deflate stream without inflating it; comp_size has already
    // been held to the file's size, so the buffer is bounded.
    ZipFile file(zip_fopen_index(m_archive, st.index, ZIP_FL_COMPRESSED));
    if (!file) {
        throw refusal::Damaged(Path(), shownName + " cannot be read (" + zip_strerror(m_archive) + ")");
    }
    std::string compressed(st.comp_size, '\0');
    zip_int64_t got = zip_fread(file.get(), compressed.data(), compressed.size());
    if (got < 0 || static_cast<uint64_t>(got) != st.comp_size) {
        throw refusal::Damaged(Path(), shownName + " is cut short");
    }
    return compressed;
}

std::string ZipPackage::Read(std::string_view name) const {
    std::string shownName = "the part \"" + std::string(name) + "\"";
    zip_stat_t st = Checked(name, shownName);
    std::string out;
    if (st.comp_method == ZIP_CM_DEFLATE) {
        // The deflated path inflates into exactly st.size bytes and then compares the crc; a wrong
        // size or a wrong crc gets the same refusal.
        if (!InflateExactly(Compressed(st, shownName), st.size, out) || Crc32(out) != st.crc) {
            throw refusal::Damaged(Path(), shownName + " does not decompress to what the archive records");
        }
        return out;
    }
    ZipFile file(zip_fopen_index(m_archive, st.index, 0));
    if (!file) {
        throw refusal::Damaged(Path(), shownName + " cannot be read (" + zip_strerror(m_archive) + ")");
    }
    // One byte more than recorded is asked for, so that a part that is too long shows up. Recorded
    // 100, holding 150: the loop stops at 101, total is not 100, and the part is refused.
    out.assign(st.size + 1, '\0');
    uint64_t total = 0;
    while (total < out.size()) {
        zip_int64_t got = zip_fread(file.get(), out.data() + total, out.size() - total);
        if (got < 0) {
            throw refusal::Damaged(Path(), shownName + " cannot be read (" + zip_file_strerror(file.get()) + ")");
        }
        if (got == 0) {
            break;
        }
        total += static_cast<uint64_t>(got);
    }
    if (total != st.size) {
        throw refusal::Damaged(Path(), shownName + " does not have the size the archive records");
    }
    out.resize(total);
    return out;
}

std::unique_ptr<InflatingPart> ZipPackage::ReadInflating(std::string_view name) const {
    std::string shownName = "the part \"" + std::string(name) + "\"";
    zip_stat_t st = Checked(name, shownName);
    // Stored parts, and deflated parts smaller than kInflateAside, are read whole at once; a
    // thread only pays for the larger ones.
    if (st.comp_method != ZIP_CM_DEFLATE || st.size < kInflateAside) {
        return std::make_unique<InflatingPart>(Read(name));
    }
    // Checked has already held the sizes to their limits; the size and the crc are checked again
    // on the thread as it inflates.
    return std::make_unique<InflatingPart>(Compressed(st, shownName), st.size, st.crc, Path(), shownName);
}

// Unlike Read, no sizes or encryption are checked first; libzip inflates and checks the bytes
// itself.
void ZipPackage::Stream(std::string_view name, const std::function<bool(std::string_view)>& sink) const {
    int64_t index = Index(name);
    if (index < 0) {
        throw refusal::Damaged(Path(), "the part \"" + std::string(name) + "\" is missing");
    }
    ZipFile file(zip_fopen_index(m_archive, static_cast<zip_uint64_t>(index), 0));
    if (!file) {
        throw refusal::Damaged(Path(), "the part \"" + std::string(name) + "\" cannot be read");
    }
    std::string buffer(1 << 20, '\0');
    uint64_t total = 0;
    while (true) {
        zip_int64_t got = zip_fread(file.get(), buffer.data(), buffer.size());
        if (got < 0) {
            throw refusal::Damaged(Path(), "the part \"" + std::string(name) + "\" cannot be read");
        }
        total += static_cast<uint64_t>(got);
        // Once the running total passes kMaxPartSize the piece that passed it is not given to the
        // sink, and the stream just ends. The sink returns false to stop early.
        if (got == 0 || total > kMaxPartSize || !sink(std::string_view(buffer.data(), static_cast<size_t>(got)))) {
            return;
        }
    }
}

void ZipPackage::AnnounceSave() const {
    // Hands the opened file to SaveComing before a save begins.
    SaveComing(*m_file);
}

void ZipPackage::Save(const std::map<std::string, const Deflated*>& replaced, const std::vector<std::string>& removed) {
    Write(Path(), replaced, removed, false);
}

void ZipPackage::SaveCopyAs(const std::string& path, const std::map<std::string, const Deflated*>& replaced,
                            const std::vector<std::string>& removed) {
    Write(path, replaced, removed, true);
}

void ZipPackage::Write(const std::string& path, const std::map<std::string, const Deflated*>& replaced,
                       const std::vector<std::string>& removed, bool copy) {
    if (!m_source) {  // a save that found the file changed elsewhere could not read it again
        throw refusal::SaveFailed(path, "the file it was opened from can no longer be read");
    }
    SafeSave save(*m_file, path, copy, m_writeFault);
    if (replaced.empty() && removed.empty()) {
        if (copy) {
            // When nothing changes, libzip would write no file, so a copy is made straight from
            // the opened file; a save to the file's own path then has nothing to do.
            save.CopyOpened();  // libzip writes nothing for an archive without changes
        }
        return;
    }
    for (const auto& [name, data] : replaced) {
        int64_t index = Index(name);
        // Owned by libzip once zip_source_function succeeds; if it fails, calling FREE by hand is
        // what deletes it.
        auto* user = new Precompressed{data, 0, {}};
        zip_error_init(&user->error);
        zip_source_t* entrySource = zip_source_function(m_archive, Precompressed::Callback, user);
        if (!entrySource) {
            Precompressed::Callback(user, nullptr, 0, ZIP_SOURCE_FREE);
            throw std::bad_alloc();
        }
        // A part already there is replaced where it stands; a new part is added with a UTF-8 name.
        bool ok = index >= 0 ? zip_file_replace(m_archive, static_cast<zip_uint64_t>(index), entrySource, 0) == 0
                             : zip_file_add(m_archive, name.c_str(), entrySource, ZIP_FL_ENC_UTF_8) >= 0;
        if (!ok) {
            zip_source_free(entrySource);
            // The reason is read before CloseArchive, which throws away the archive the message
            // comes from. Opening again drops the parts staged before this one.
            std::string reason = zip_strerror(m_archive);
            CloseArchive();
            OpenArchive();
            throw refusal::SaveFailed(path, reason);
        }
    }
    for (const auto& name : removed) {
        int64_t index = Index(name);
        // A name that is not in the archive is passed over, so removing a missing part is not an
        // error.
        if (index >= 0) {
            zip_delete(m_archive, static_cast<zip_uint64_t>(index));
        }
    }
    // Lets BEGIN_WRITE go ahead: zip_close writes the new archive through this save.
    m_source->save = &save;
    if (zip_close(m_archive) != 0) {
        // The problem is taken before CloseArchive, which ends the archive that the save worked
        // on.
        Failure problem = save.Problem();
        if (save.ChangedElsewhere()) {
            // The file at the path is another one now: go on reading the one that was opened,
            // and let every further save fail the same way.
            int openFile = fcntl(m_file->Fd(), F_DUPFD_CLOEXEC, 0);
            // The dup and the stat are taken first because the assignment below destroys the old
            // OpenedFile. The new one reads through the duplicate descriptor and keeps the stat
            // from when the file was opened.
            struct stat opened = m_file->Opened();
            CloseArchive();
            try {
                m_file = std::make_unique<OpenedFile>(m_file->Path(), openFile);
                m_file->SetOpened(opened);
                OpenArchive();
            } catch (const Failure&) {
                // Written over in place with something unreadable: nothing is left to read.
            }
            throw problem;
        }
        CloseArchive();
        // Opening again drops the staged changes, so the package reads the file as it was before
        // the save.
        OpenArchive();
        throw problem;
    }
    // libzip has let go of the archive; read the workbook's own file again (new or not).
    m_archive = nullptr;
    m_source.reset();
    if (!copy) {
        // A save over the workbook's own path leaves a new file there, which is opened again by
        // path; after a copy, m_file stays the original.
        m_file = std::make_unique<OpenedFile>(m_file->Path());
    }
    OpenArchive();
}

}  // namespace host
