// The parse of a whole document, section after section, ending with the
// composite image's output format.
#include "document/Failure.h"
#include "document/PS30Document.h"

KroResult CPS30Document::ParseDocument(DocumentStream& stream, KroPixelFormat* format, KroPixelTypeCount* count, KroPixelTypeList* list) {
    if (!stream.HasStream()) {
        return diagnostics.Fail(Failure::kNotADocument, kKroSection_None, kKroSubject_None, 0, 0);  // no stream
    }
    KroResult result = ReadHeader(stream);
    if (result == kKroOk) result = ReadColorModeData(stream);
    if (result == kKroOk) result = ReadImageResources(stream);
    if (result == kKroOk) result = ReadLayerAndMaskInfo(stream);
    if (result == kKroOk) {
        const PS30Header& header = file.header;
        result = ChooseFormat(kCompositeImage, header.channelCount, header.width, header.height, format, count, list);
    }
    return result;
}
