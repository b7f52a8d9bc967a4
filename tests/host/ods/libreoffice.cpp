/*
 * Runs LibreOffice's soffice through the shell for tests and parses the CSV it writes. File names,
 * filter and folder are passed through Quoted as single-quoted shell words, all output is
 * discarded, and success is judged only by the exit status. ReadCsv parses the CSV that
 * LibreOfficeCsv's conversion leaves.
 */
#include "host/ods/libreoffice.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ods_test {

namespace {

std::string Quoted(const std::string& text) {
    // Wraps text in single quotes and writes each quote as '\'' (close, escaped quote, reopen), so
    // it's becomes 'it'\''s'.
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

}  // namespace

bool HaveLibreOffice() {
    // command -v exits with 0 only when the shell finds soffice.
    return std::system("command -v soffice >/dev/null 2>&1") == 0;
}

bool LibreOfficeConvert(const std::vector<std::string>& files, const std::string& filter, const std::string& folder,
                        const std::string& profile) {
    std::string command = "soffice -env:UserInstallation=file://" + profile + " --headless --convert-to " +
                          Quoted(filter) + " --outdir " + Quoted(folder);
    for (const std::string& file : files) {
        command += " " + Quoted(file);
    }
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

bool LibreOfficeCsv(const std::vector<std::string>& files, const std::string& folder, const std::string& profile) {
    // Comma, double quotes, UTF-8, from line 1, en-US, values as stored, every sheet to a file.
    return LibreOfficeConvert(files, "csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,false,false,false,-1",
                              folder, profile);
}

std::vector<std::vector<std::string>> ReadCsv(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().push_back(field);
            field.clear();
        } else if (c == '\n') {
            rows.back().push_back(field);
            field.clear();
            rows.emplace_back();
        } else if (c != '\r') {
            field += c;
        }
    }
    // A last field or row with content is kept. Text that ends in a newline leaves an empty row,
    // which is dropped, so "a,b\n" gives one row of two fields and empty input gives no rows.
    if (!field.empty() || !rows.back().empty()) {
        rows.back().push_back(field);
    } else {
        rows.pop_back();
    }
    return rows;
}

}  // namespace ods_test
