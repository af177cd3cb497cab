// The document's ruler guides as an options property list: their count, then
// one text per guide with its position in pixels and its direction.
#include <algorithm>
#include <cstdio>

#include "host/HostServices.h"
#include "reader/Reader.h"

namespace {

constexpr std::size_t kOptionTextCapacity = 256;
constexpr double kGuideUnitsPerPixel = 1.0 / 32.0;  // positions are kept in 1/32 pixel

void PutGuides(IKroPropertyList* list, const CPS30Document& document) {
    // The list copies name and value, so both buffers serve every guide.
    char name[kOptionTextCapacity];
    char value[kOptionTextCapacity];
    const std::int32_t count = std::clamp<std::int32_t>(document.file.guideCount, 0, kMaxGuides);
    for (std::int32_t i = 0; i < count; ++i) {
        const PS30Guide& guide = document.file.guides[i];
        std::snprintf(name, sizeof name, "kKroOptionsKey_guideInfo%ld", static_cast<long>(i));
        std::snprintf(value, sizeof value, "%f %ld", guide.position * kGuideUnitsPerPixel,
                      static_cast<long>(guide.direction));
        list->PutValue(kKroValue_String, value, 0, name);  // a refused value leaves the rest to go
    }
}

}  // namespace

KroResult KRO_CALL CPS30Agent_IKroReader::GetOptions(IKroPropertyList** list) noexcept {
    return GetGuideOptions(list);
}

KroResult KRO_CALL CPS30Agent_IKroReader::GetGuideOptions(IKroPropertyList** list) noexcept {
    *list = nullptr;
    KroPtr<IKroPropertyListFactory> factory;
    KroResult result = CreateHostService(Host(), IID_IKroPropertyListFactory, factory);
    if (result == kKroOk) {
        result = factory->CreateList(list);
    }
    if (result != kKroOk) {
        if (*list != nullptr) {
            (*list)->Release();
            *list = nullptr;
        }
        return result;
    }
    if (*list == nullptr) {
        return kKroErr_OutOfMemory;  // a factory that reports success without a list
    }
    // Once the list exists the caller gets it, with whatever values it took.
    const std::int32_t guideCount = document_.file.guideCount;
    (*list)->PutValue(kKroValue_Int32, &guideCount, sizeof guideCount, "kKroOptionsKey_numGuides");
    PutGuides(*list, document_);
    return kKroOk;
}
