#include "host/xlsx/formula_shift.h"

#include <optional>

#include "host/contract/host.h"

namespace host::xlsx {

namespace {

bool IsWordChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '$' || c == '\\' || c == '?' || static_cast<unsigned char>(c) >= 0x80;
}

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

struct Part {
    bool absolute = false;
    int64_t value = 0;
};

// "$AB" or "AB" (up to three letters).
std::optional<Part> ColumnPart(std::string_view text, size_t& i) {
    Part part;
    size_t start = i;
    if (i < text.size() && text[i] == '$') {
        part.absolute = true;
        ++i;
    }
    size_t letters = 0;
    while (i < text.size() && IsLetter(text[i]) && letters < 4) {
        char c = static_cast<char>(text[i] & ~0x20);
        part.value = part.value * 26 + (c - 'A' + 1);
        ++i;
        ++letters;
    }
    if (letters == 0 || letters > 3 || part.value > kMaxColumns) {
        i = start;
        return std::nullopt;
    }
    return part;
}

std::optional<Part> RowPart(std::string_view text, size_t& i) {
    Part part;
    size_t start = i;
    if (i < text.size() && text[i] == '$') {
        part.absolute = true;
        ++i;
    }
    size_t digits = 0;
    while (i < text.size() && IsDigit(text[i]) && digits < 8) {
        part.value = part.value * 10 + (text[i] - '0');
        ++i;
        ++digits;
    }
    if (digits == 0 || digits > 7 || part.value < 1 || part.value > kMaxRows) {
        i = start;
        return std::nullopt;
    }
    return part;
}

// Moves a part; false when it leaves the sheet.
bool Move(Part& part, int32_t by, int64_t limit) {
    if (!part.absolute) {
        part.value += by;
    }
    return part.value >= 1 && part.value <= limit;
}

std::string ColumnText(const Part& part) {
    return (part.absolute ? "$" : "") + ColumnLetters(static_cast<int32_t>(part.value));
}
std::string RowText(const Part& part) {
    return (part.absolute ? "$" : "") + std::to_string(part.value);
}

enum class WordKind { Cell, Column, Row, Other };

struct Word {
    WordKind kind = WordKind::Other;
    Part column;
    Part row;
};

Word Classify(std::string_view word) {
    Word result;
    size_t i = 0;
    std::optional<Part> column = ColumnPart(word, i);
    if (column && i == word.size()) {
        result.kind = WordKind::Column;
        result.column = *column;
        return result;
    }
    if (column) {
        std::optional<Part> row = RowPart(word, i);
        if (row && i == word.size()) {
            result.kind = WordKind::Cell;
            result.column = *column;
            result.row = *row;
        }
        return result;
    }
    i = 0;
    std::optional<Part> row = RowPart(word, i);
    if (row && i == word.size()) {
        result.kind = WordKind::Row;
        result.row = *row;
    }
    return result;
}

}  // namespace

std::string ShiftFormula(std::string_view formula, int32_t rows, int32_t columns) {
    std::string out;
    out.reserve(formula.size() + 8);
    size_t i = 0;
    // Copies a quoted run ("text" or 'sheet name') with its doubled quotes.
    auto copyQuoted = [&](char quote) {
        out += formula[i++];
        while (i < formula.size()) {
            char c = formula[i++];
            out += c;
            if (c == quote) {
                if (i < formula.size() && formula[i] == quote) {
                    out += formula[i++];
                } else {
                    return;
                }
            }
        }
    };
    while (i < formula.size()) {
        char c = formula[i];
        if (c == '"' || c == '\'') {
            copyQuoted(c);
            continue;
        }
        if (c == '[') {
            // Structured references and external book indexes are not moved.
            int depth = 0;
            do {
                if (formula[i] == '[') {
                    ++depth;
                } else if (formula[i] == ']') {
                    --depth;
                }
                out += formula[i++];
            } while (i < formula.size() && depth > 0);
            continue;
        }
        if (!IsWordChar(c)) {
            out += c;
            ++i;
            continue;
        }
        size_t start = i;
        while (i < formula.size() && IsWordChar(formula[i])) {
            ++i;
        }
        std::string_view word = formula.substr(start, i - start);
        char next = i < formula.size() ? formula[i] : '\0';
        bool previousIsWord = start > 0 && (IsWordChar(formula[start - 1]) || formula[start - 1] == '#');
        if (next == '(' || next == '!' || previousIsWord) {
            out += word;
            continue;
        }
        Word parsed = Classify(word);
        if (parsed.kind == WordKind::Cell) {
            if (Move(parsed.column, columns, kMaxColumns) && Move(parsed.row, rows, kMaxRows)) {
                out += ColumnText(parsed.column) + RowText(parsed.row);
            } else {
                out += "#REF!";
            }
            continue;
        }
        if ((parsed.kind == WordKind::Column || parsed.kind == WordKind::Row) && next == ':') {
            // A whole-column ("A:C") or whole-row ("2:5") range moves only along its own axis.
            size_t end = i + 1;
            while (end < formula.size() && IsWordChar(formula[end])) {
                ++end;
            }
            Word second = Classify(formula.substr(i + 1, end - i - 1));
            if (second.kind == parsed.kind) {
                bool ok;
                std::string text;
                if (parsed.kind == WordKind::Column) {
                    ok = Move(parsed.column, columns, kMaxColumns) && Move(second.column, columns, kMaxColumns);
                    text = ColumnText(parsed.column) + ":" + ColumnText(second.column);
                } else {
                    ok = Move(parsed.row, rows, kMaxRows) && Move(second.row, rows, kMaxRows);
                    text = RowText(parsed.row) + ":" + RowText(second.row);
                }
                out += ok ? text : "#REF!";
                i = end;
                continue;
            }
        }
        out += word;
    }
    return out;
}

}  // namespace host::xlsx
