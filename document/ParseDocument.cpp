// The parse of a whole document, section after section.
#include "document/Failure.h"
#include "document/PS30Document.h"

KroResult CPS30Document::ParseDocument(DocumentStream& stream) {
    if (!stream.HasStream()) {
        return diagnostics.Fail(Failure::kNotADocument, kKroSection_None, kKroSubject_None, 0, 0);  // no stream
    }
    KroResult result = ReadHeader(stream);
    if (result == kKroOk) result = ReadColorModeData(stream);
    if (result == kKroOk) result = ReadImageResources(stream);
    if (result == kKroOk) result = ReadLayerAndMaskInfo(stream);
    return result;
}
