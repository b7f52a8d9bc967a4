// The shared corpus of real workbooks (../shared/corpus): its files of a format, named as the
// corpus names them, relative to its folder ("poi__49273.xlsx", "binary/poi__51519.xlsb"), and
// writable copies of them for a test to convert.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// The corpus file's path.
std::string CorpusPath(const std::string& name);

// The workbook files at the top of the corpus and in binary/ whose extension (".xlsx") is one of
// extensions, or all of them when it is empty; sorted by name. The corpus's own notes and licences
// are no workbooks and never listed.
std::vector<std::string> CorpusFiles(const std::vector<std::string>& extensions);

// The corpus file copied into folder under its own file name, and writable there; its path.
std::string CopyFromCorpus(const std::string& folder, const std::string& name);

}  // namespace testing_support
