// The reader operations that answer without reading the file: the receptor
// kind, the layers of the last parse, the selection, and the requests the
// reader accepts or refuses without acting on them.
#include "host/ReaderFormat.h"
#include "pixels/FormatChoice.h"
#include "reader/Reader.h"

KroResult KRO_CALL CPS30Agent_IKroReader::CountUnderstoodReceptors(std::int32_t* count) noexcept {
    *count = 1;
    return kKroOk;
}

KroResult KRO_CALL CPS30Agent_IKroReader::GetUnderstoodReceptor(std::int32_t index, KroGuid* identifier) noexcept {
    if (index != 0) {
        return kKroErr_BadArgument;
    }
    *identifier = kUnderstoodReceptor;
    return kKroOk;
}

KroResult KRO_CALL CPS30Agent_IKroReader::IgnoreValue(std::intptr_t) noexcept { return kKroOk; }

KroResult KRO_CALL CPS30Agent_IKroReader::RefuseRequest(std::intptr_t, void** out) noexcept {
    if (out != nullptr) {
        *out = nullptr;
    }
    return kKroErr_BadArgument;
}

KroResult KRO_CALL CPS30Agent_IKroReader::CountLayers(std::int32_t* count) noexcept {
    *count = document_.layerCount;
    return kKroOk;
}

KroResult KRO_CALL CPS30Agent_IKroReader::GetLayerProperties(std::int32_t index, std::intptr_t,
                                                             IKroPropertyList** list) noexcept {
    return document_.GetLayerProperties(index, list);
}

KroResult KRO_CALL CPS30Agent_IKroReader::SelectLayer(IKroPropertyList* selector) noexcept {
    // Works on the layer records of the last parse: no stream is opened.
    BeginOperation();
    selector_ = KroPtr<IKroPropertyList>::Share(selector);
    return EndOperation(SelectImage(document_, selector_.Get(), &pixelFormat_, &typeCount_, &candidates_));
}
