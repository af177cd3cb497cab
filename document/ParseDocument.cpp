// The parse of a whole document, section after section, ending with the
// composite image's output format.
#include "document/CurrentStream.h"
#include "document/PS30Document.h"

KroResult CPS30Document::ParseDocument(KroPixelFormat* format, KroPixelTypeCount* count, KroPixelTypeList* list) {
    if (currentStream == nullptr) {
        return kKroErr_BadFormat;
    }
    KroResult result = ReadHeader();
    if (result == kKroOk) result = ReadColorModeData();
    if (result == kKroOk) result = ReadImageResources();
    if (result == kKroOk) result = ReadLayerAndMaskInfo();
    if (result == kKroOk) result = ChooseFormat(kCompositeImage, channelCount, width, height, format, count, list);
    return result;
}
