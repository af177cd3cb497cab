// The digest lines of corpus documents imported through a loaded module (the
// format of `psd30 digest`: result, the format SetFormat received, SHA-256 of
// the palette and of the delivered rows, under the default receptor choice),
// and the expectation tables (expected.tsv, expected-modern.tsv) they are
// compared with.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "hostkit/Module.h"

namespace corpustest {

struct CorpusFile {
    std::string path;                    // relative to files/
    std::vector<std::string> expected;   // its lines of the table, in order
};

inline void PrintTo(const CorpusFile& file, std::ostream* out) { *out << file.path; }

// The table's lines grouped by file, in the table's order (none when it is missing).
std::vector<CorpusFile> ReadExpectations(const std::filesystem::path& table);

// A test name from the file's path: letters and digits only.
std::string CorpusName(const ::testing::TestParamInfo<CorpusFile>& info);

// Whether the file's image resources hold a version info block (1057) whose
// hasRealMergedData byte is 0: its stored composite is only a placeholder.
// Read here from the file itself, apart from the module.
bool MarksPlaceholderComposite(const std::filesystem::path& file);

// One failure per line that differs (a missing line reads "(no line)").
void ExpectLines(const std::vector<std::string>& actual, const std::vector<std::string>& expected);

#ifdef PS30_HAVE_CRYPTO
// The file's lines, and a test failure when the import leaves anything behind.
std::vector<std::string> DigestLines(const std::shared_ptr<hostkit::Module>& module, const std::filesystem::path& corpus,
                                     const std::string& relative);
#endif

}  // namespace corpustest
