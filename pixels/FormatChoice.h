// The format choice: the output format of the image to deliver (the composite
// image or one layer) and the pixel types offered for it, from what the parse
// learnt of the document.
#pragma once

#include <cstdint>

#include "document/PS30Document.h"
#include "host/KroInterfaces.h"
#include "host/KroRecords.h"

// The channel entries of image (kCompositeImage or a layer index); 0 for no such layer.
std::int32_t ImageChannelCount(const CPS30Document& document, std::int32_t image);

// Describes image (kCompositeImage or a layer) of the given channels and size
// in format, and the types offered in count and list. A gray ramp may replace
// the document's colour table.
KroResult ChooseFormat(CPS30Document& document, std::int32_t image, std::int16_t channels, std::int32_t imageWidth,
                       std::int32_t imageHeight, KroPixelFormat* format, KroPixelTypeCount* count,
                       KroPixelTypeList* list);

// The composite image's format, as a parse is followed by.
KroResult DescribeComposite(CPS30Document& document, KroPixelFormat* format, KroPixelTypeCount* count,
                            KroPixelTypeList* list);

// The format of the image a selector names (null: the composite); on success
// it becomes the document's current image.
KroResult SelectImage(CPS30Document& document, IKroPropertyList* selector, KroPixelFormat* format,
                      KroPixelTypeCount* count, KroPixelTypeList* list);
