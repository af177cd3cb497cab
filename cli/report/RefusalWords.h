// Why the module refused a document or an image, in words that name the
// cause and the place. The module answers with result codes only; the tool
// reads the file's own structure (bounded, for explanation only) to say which
// channel, compression or section was at fault.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/DocumentSource.h"
#include "cli/FileLayout.h"
#include "cli/report/DocumentReport.h"
#include "hostkit/Import.h"

namespace psd30 {

class RefusalWords {
public:
    RefusalWords(const DocumentSource& source, const DocumentReport& report) : source_(source), report_(report) {}
    // The failure of image id's transfer.
    std::string ImageFailure(std::int32_t id, KroResult result, const hostkit::ImportedImage& image) const;

private:
    const DocumentSource& source_;
    const DocumentReport& report_;
};

// The tool's own walk of the document's file (or of its bytes in memory).
FileLayout LayoutOf(const DocumentSource& source);

// What the file itself shows a module that refuses ZIP will refuse when asked
// for pixels ("ZIP-compressed channel (compression 2) in layer 0 is not
// supported"), for info and probe, which do not ask for them; also any other
// unknown compression.
std::vector<std::string> PixelDataWarnings(const DocumentSource& source, const DocumentReport& report,
                                           bool moduleRefusesZip);

// Why a document could not be attached, with the place where the file is
// cut short when it is ("truncated: the image resources (from byte 30) end ...").
std::string DocumentFailureWords(const DocumentSource& source, const DocumentReport& report);

}  // namespace psd30
