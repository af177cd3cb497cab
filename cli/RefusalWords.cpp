/*
 * Words an image failure from its result code alone and gives no place where a document fails.
 */
#include "cli/RefusalWords.h"

#include "cli/ResultText.h"

namespace psd30 {

std::string RefusalWords::ImageFailure(std::int32_t, KroResult result, const hostkit::ImportedImage&) const {
    return ImageFailureWords(result);
}

std::string WhereTheDocumentFails(const DocumentSource&, const DocumentReport&) { return {}; }

}  // namespace psd30
