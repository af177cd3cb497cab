/*
 * Turns the dialect's switches and the file's own marks into one image's rules; a rule left unset
 * keeps the default that ImageRules declares.
 */
#include "pixels/ImageRules.h"

ImageRules DecideImageRules(const CPS30Document& document, std::int32_t image) {
    const PS30FileDescription& file = document.file;
    const DocumentDialect& dialect = file.dialect;
    // An index outside the layers counts as the composite, so it gets the first two rules as well.
    const bool isLayer = image >= 0 && image < document.layerCount && document.layers != nullptr;
    ImageRules rules;
    if (!isLayer && dialect.mergedTransparencyFlag)
        rules.compositeExtra = file.mergedTransparency ? CompositeExtra::kTransparency : CompositeExtra::kUnmarked;
    if (!isLayer && dialect.transparentIndexAsAlpha && file.header.colorMode == kMode_Indexed)
        rules.transparentIndex = file.transparentIndex;
    rules.inksByMultiplication = dialect.cmykByMultiplication;
    return rules;
}
