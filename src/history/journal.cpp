#include "history/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "history/write_all.h"
#include "host/text/utf8.h"

namespace history {

namespace {

using Json = nlohmann::ordered_json;

int64_t Nanoseconds(const struct timespec& time) {
    return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

std::string FromHex(const std::string& text) {
    auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    std::string bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        bytes += static_cast<char>(digit(text[i]) * 16 + digit(text[i + 1]));
    }
    return bytes;
}

}  // namespace

FileIdentity FileIdentity::Of(const struct stat& status) {
    return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino),
            static_cast<uint64_t>(status.st_size), Nanoseconds(status.st_mtim)};
}

namespace {

Json FileJson(const JournalFile& file) {
    Json entry;
    entry["path"] = file.path;
    if (!host::IsValidUtf8(file.path)) {
        entry["path_hex"] = Hex(file.path);
    }
    entry["kept"] = file.kept;
    entry["kept_as"] = file.copied ? "copy" : "hard link";
    entry["original"] = {
        {"size", file.originalSize}, {"mtime_ns", file.originalMtimeNs}, {"sha256", file.originalSha256}};
    entry["written"] = {{"sha256", file.writtenSha256},
                        {"device", file.written.device},
                        {"inode", file.written.inode},
                        {"size", file.written.size},
                        {"mtime_ns", file.written.mtimeNs}};
    if (!file.undo.empty()) {
        entry["undo"] = file.undo;
    }
    return entry;
}

// Throws nlohmann::json::exception where the entry lacks a field.
JournalFile FileOfJson(const Json& entry) {
    JournalFile file;
    file.path = entry.contains("path_hex") ? FromHex(entry.at("path_hex").get<std::string>())
                                           : entry.at("path").get<std::string>();
    file.kept = entry.at("kept").get<std::string>();
    file.copied = entry.value("kept_as", "") == "copy";
    const Json& original = entry.at("original");
    file.originalSize = original.at("size").get<uint64_t>();
    file.originalMtimeNs = original.at("mtime_ns").get<int64_t>();
    file.originalSha256 = original.at("sha256").get<std::string>();
    const Json& written = entry.at("written");
    file.writtenSha256 = written.at("sha256").get<std::string>();
    file.written = {written.at("device").get<uint64_t>(), written.at("inode").get<uint64_t>(),
                    written.at("size").get<uint64_t>(), written.at("mtime_ns").get<int64_t>()};
    file.undo = entry.value("undo", "");
    return file;
}

std::string JsonLine(const Json& line) {
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// Takes the log's lines into the journal.
void TakeInLog(Journal& journal, const std::string& log) {
    auto sameKept = [&journal](const std::string& kept) {
        return std::find_if(journal.files.begin(), journal.files.end(),
                            [&kept](const JournalFile& file) { return file.kept == kept; });
    };
    size_t begin = 0;
    while (begin < log.size()) {
        size_t end = log.find('\n', begin);
        if (end == std::string::npos) {
            break;  // cut short: never finished
        }
        try {
            Json line = Json::parse(log.begin() + static_cast<std::ptrdiff_t>(begin),
                                    log.begin() + static_cast<std::ptrdiff_t>(end));
            if (line.contains("file")) {
                JournalFile file = FileOfJson(line.at("file"));
                if (sameKept(file.kept) == journal.files.end()) {
                    journal.files.push_back(std::move(file));
                }
            } else if (line.contains("drop")) {
                auto found = sameKept(line.at("drop").get<std::string>());
                if (found != journal.files.end()) {
                    journal.files.erase(found);
                }
            }
        } catch (const nlohmann::json::exception&) {  // a line that does not read is passed over
        }
        begin = end + 1;
    }
}

std::optional<std::string> ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::string JournalFileText(const JournalFile& file) {
    // Indented for its place in the list of files.
    std::string text = "    " + FileJson(file).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 5)) {
        text.insert(at + 1, "    ");
    }
    return text;
}

std::string JournalLogFileLine(const JournalFile& file) {
    Json line;
    line["file"] = FileJson(file);
    return JsonLine(line);
}

std::string JournalLogDropLine(const std::string& kept) {
    Json line;
    line["drop"] = kept;
    return JsonLine(line);
}

std::string JournalText(const Journal& journal, const std::vector<std::string>& fileTexts) {
    Json root;
    root["run"] = journal.id;
    root["started"] = journal.started;
    root["program"] = journal.program;
    root["version"] = journal.version;
    root["conversion"] = journal.conversion;
    root["scope"] = journal.scope;
    if (!journal.undone.empty()) {
        root["undone"] = journal.undone;
    }
    std::string text = root.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    text.resize(text.size() - 2);  // "\n}": the files come last
    if (fileTexts.empty()) {
        return text + ",\n  \"files\": []\n}\n";
    }
    size_t size = text.size() + 32;
    for (const std::string& file : fileTexts) {
        size += file.size() + 2;
    }
    text.reserve(size);
    text += ",\n  \"files\": [\n";
    for (size_t i = 0; i < fileTexts.size(); ++i) {
        text += fileTexts[i];
        text += i + 1 < fileTexts.size() ? ",\n" : "\n";
    }
    return text + "  ]\n}\n";
}

std::string JournalText(const Journal& journal) {
    std::vector<std::string> files;
    for (const JournalFile& file : journal.files) {
        files.push_back(JournalFileText(file));
    }
    return JournalText(journal, files);
}

std::optional<Journal> ParseJournal(const std::string& text) {
    try {
        Json root = Json::parse(text);
        Journal journal;
        journal.id = root.at("run").get<std::string>();
        journal.started = root.at("started").get<std::string>();
        journal.program = root.value("program", "");
        journal.version = root.value("version", "");
        journal.conversion = root.at("conversion").get<std::string>();
        journal.scope = root.value("scope", "");
        journal.undone = root.value("undone", "");
        for (const Json& entry : root.at("files")) {
            journal.files.push_back(FileOfJson(entry));
        }
        return journal;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

bool WriteJournal(const std::string& folder, const Journal& journal, bool sync) {
    return WriteJournalText(folder, JournalText(journal), sync);
}

bool WriteJournalText(const std::string& folder, const std::string& text, bool sync) {
    std::string path = folder + "/" + kJournalName;
    std::string temp = path + ".new";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    bool written = WriteAll(fd, text) && (!sync || fsync(fd) == 0);
    int error = errno;
    close(fd);
    if (!written || rename(temp.c_str(), path.c_str()) != 0) {
        error = written ? errno : error;
        unlink(temp.c_str());
        errno = error;
        return false;
    }
    // The journal holds every line of the log now (lines it holds already are passed over when
    // read, should this fail).
    unlink((folder + "/" + kJournalLogName).c_str());
    if (sync) {
        int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            fsync(dir);
            close(dir);
        }
    }
    return true;
}

bool AppendJournalLog(const std::string& folder, const std::string& line) {
    int fd = open((folder + "/" + kJournalLogName).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    struct stat before {};
    bool sized = fstat(fd, &before) == 0;
    bool written = sized && WriteAll(fd, line);
    int error = errno;
    if (!written && sized) {
        // No part of a line stays behind to run into the next one (should this fail too, a
        // reader passes over both).
        static_cast<void>(ftruncate(fd, before.st_size) == 0);
    }
    close(fd);
    errno = error;
    return written;
}

std::optional<Journal> ReadJournal(const std::string& folder) {
    std::optional<std::string> text = ReadWhole(folder + "/" + kJournalName);
    std::optional<Journal> journal = text ? ParseJournal(*text) : std::nullopt;
    if (journal) {
        if (std::optional<std::string> log = ReadWhole(folder + "/" + kJournalLogName)) {
            TakeInLog(*journal, *log);
        }
    }
    return journal;
}

std::string LocalTimeNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace history
