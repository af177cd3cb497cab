// Documents of the streamed generator (tests/support/LargeDocument.h) through
// the tool under the later module, checked against the generator's rows
// without holding an image: the exported PNG decoded back a row at a time, the
// digest against the rows' own SHA-256.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include "tests/support/LargeDocument.h"

namespace psdtest {

// How a test's name shows a shape: "psb 40000 x 40000".
void PrintTo(const LargeDocumentShape& shape, std::ostream* out);

}  // namespace psdtest

namespace clitest {

// Writes the document into the folder; the test fails when it cannot.
std::filesystem::path WriteGeneratedDocument(const std::filesystem::path& folder,
                                             const psdtest::LargeDocumentShape& shape);

// `psd30 export` of the document to PNG (level 1) under the later module, then
// every row of its composite.png compared with the generator's: test failures
// name the first row that differs.
void ExpectExportedCompositeIsTheGenerators(const std::filesystem::path& document,
                                            const psdtest::LargeDocumentShape& shape);

// `psd30 digest` of the document under the later module: its composite line
// gives RGB at the document's size and the SHA-256 of the generator's rows.
void ExpectCompositeDigestIsTheGenerators(const std::filesystem::path& document,
                                          const psdtest::LargeDocumentShape& shape);

// The composite's SHA-256, from the generator's rows as RGB.
std::string GeneratedRgbDigest(const psdtest::LargeDocumentShape& shape);

}  // namespace clitest
