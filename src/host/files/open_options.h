// The choices with which a workbook file is opened: the program's defaults, or what tests and the
// benchmark choose.
#pragma once

#include <cstddef>
#include <utility>

#include "host/contract/number_locale.h"
#include "host/files/deflate_choice.h"
#include "host/files/safe_save.h"

namespace host {

struct OpenOptions {
    // The separators of displayed texts.
    NumberLocale locale = NumberLocale::EnUs();
    // How the changed parts of a zip package are compressed.
    DeflateChoice deflate{};
    // How many threads at most share the work on a file's sheets (reading them at open, writing
    // them at save); 0: one for each processor. The file written is the same for any number.
    size_t sheetThreads = 0;
    // Test seam: a write into the new file that this answers true for fails as on a full disk.
    WriteFault writeFault{};

    // The usual options: the given separators, everything else as it comes.
    static OpenOptions WithLocale(NumberLocale locale) {
        OpenOptions options;
        options.locale = std::move(locale);
        return options;
    }
};

}  // namespace host
