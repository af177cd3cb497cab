// The property list that describes one layer; it also serves the host as the
// selector for that layer (its "SelectorID" and "kKroSelectorKey_layerIndex").
#include <cstdint>

#include "document/PS30Document.h"
#include "host/HostServices.h"
#include "host/KroIdentifiers.h"
#include "host/KroValueTypes.h"

namespace {

// Puts the required entries in order; the first failing put ends the filling.
class RequiredPuts {
public:
    // Keeps a bare pointer and takes no reference, so the list has to outlive this object.
    // GetLayerProperties ensures that by holding the list in its own KroPtr.
    explicit RequiredPuts(IKroPropertyList* list) : list_(list) {}

    // Once a put has failed, later calls do nothing, so callers can chain puts and check Result
    // once at the end.
    void Put(KroValueType type, const void* value, std::uint32_t size, const char* name) {
        if (result_ == kKroOk) {
            result_ = list_->PutValue(type, value, size, name);
        }
    }
    // The address handed on is that of this call's own parameter and is valid only until the call
    // returns.
    void Int(std::int32_t value, const char* name) { Put(kKroValue_Int32, &value, sizeof value, name); }
    // Stores exactly 0 or 1 whatever nonzero value the record field holds: a flag of 2 goes into
    // the list as 1.
    void Bool(std::uint8_t flag, const char* name) {
        const std::uint8_t value = flag != 0;
        Put(kKroValue_Bool, &value, sizeof value, name);
    }
    void Rect(const KroRect& rect, const char* name) { Put(kKroValue_Rect, &rect, sizeof rect, name); }
    KroResult Result() const { return result_; }

private:
    IKroPropertyList* list_;
    // Starts as success, so a sequence without any put also counts as one that worked.
    KroResult result_ = kKroOk;
};

// The mask entries are optional: a failing put leaves the list without it.
void PutMaskEntries(IKroPropertyList* list, const PS30Layer& layer) {
    const KroRect bounds{layer.maskTop, layer.maskLeft, layer.maskBottom, layer.maskRight};
    const std::int32_t defaultColor = layer.maskDefaultColor;
    const std::uint8_t relative = layer.maskPositionRelative != 0;
    const std::uint8_t enabled = layer.maskEnabled != 0;
    const std::uint8_t inverted = layer.maskInvert != 0;
    list->PutValue(kKroValue_Rect, &bounds, sizeof bounds, "kKroSelectorKey_maskBounds");
    list->PutValue(kKroValue_Int32, &defaultColor, sizeof defaultColor, "kKroSelectorKey_maskDefaultColor");
    list->PutValue(kKroValue_Bool, &relative, 1, "kKroSelectorKey_maskPositionRelative");
    list->PutValue(kKroValue_Bool, &enabled, 1, "kKroSelectorKey_maskEnable");
    list->PutValue(kKroValue_Bool, &inverted, 1, "kKroSelectorKey_maskInverted");
}

// What later documents add, after the 3.0 entries: the Unicode name and the
// id only where the record has them, the group kind and parent always.
void PutLaterEntries(RequiredPuts& puts, const PS30Layer& layer) {
    if (layer.hasUnicodeName) puts.Put(kKroValue_String, layer.unicodeName, 0, "UnicodeName");
    if (layer.hasLayerId) puts.Int(layer.layerId, "LayerID");
    puts.Int(layer.groupKind, "GroupKind");
    puts.Int(layer.parentLayer, "ParentLayer");
}

}  // namespace

KroResult CPS30Document::GetLayerProperties(std::int32_t index, IKroPropertyList** list) {
    // The index is checked against layerCount before layers is indexed below.
    if (index < 0 || index >= layerCount || layers == nullptr || list == nullptr || host == nullptr) {
        return kKroErr_BadArgument;
    }
    KroPtr<IKroPropertyListFactory> factory;
    KroResult result = CreateHostService(host, IID_IKroPropertyListFactory, factory);
    if (result != kKroOk) {
        return result;
    }
    KroPtr<IKroPropertyList> made;
    result = factory->CreateList(made.Out());
    if (result != kKroOk) {
        return result;
    }
    // A factory may report success and still give no list. The caller then gets kKroOk with a null
    // list, so it has to test the pointer as well as the result.
    if (!made) {
        *list = nullptr;
        return kKroOk;
    }

    const PS30Layer& layer = layers[index];
    RequiredPuts puts(made.Get());
    puts.Put(kKroValue_Guid, &kKroLayerSelectorType, sizeof kKroLayerSelectorType, "SelectorID");
    // Text entries pass a size of 0, here and for UnicodeName, while the other entries pass their
    // size in bytes.
    puts.Put(kKroValue_String, layer.name, 0, "kKroSelectorKey_layerName");
    puts.Int(index, "kKroSelectorKey_layerIndex");
    puts.Rect(KroRect{layer.top, layer.left, layer.bottom, layer.right}, "kKroSelectorKey_layerBounds");
    // The rectangle runs top, left, bottom, right, so height comes before width.
    puts.Rect(KroRect{0, 0, file.header.height, file.header.width}, "kKroSelectorKey_docBounds");
    puts.Int(layer.channelCount, "kKroSelectorKey_numChannels");
    puts.Int(static_cast<std::int32_t>(layer.blendMode), "kKroSelectorKey_blendMode");
    puts.Int(layer.opacity, "kKroSelectorKey_opacity");
    puts.Bool(layer.clipping, "kKroSelectorKey_isClippingBase");
    puts.Bool(layer.transparencyProtected, "kKroSelectorKey_transparencyProtected");
    puts.Bool(layer.visible, "kKroSelectorKey_visible");
    puts.Bool(layer.hasUserMask, "kKroSelectorKey_hasMask");
    // The results of the mask puts are dropped, so a failure there does not stop the required
    // entries that follow.
    if (puts.Result() == kKroOk && layer.hasUserMask) {
        PutMaskEntries(made.Get(), layer);
    }
    puts.Int(layer.blendRangeCount, "kKroSelectorKey_numBlendRanges");
    // Each range takes 4 bytes, so 5 ranges pass 20 bytes. ReadBlendingStage sets the count to the
    // ranges it kept, not to the number stored.
    puts.Put(kKroValue_Bytes, layer.blendRanges, 4u * layer.blendRangeCount, "kKroSelectorKey_blendRanges");
    if (file.dialect.readsLayerInformation) {
        PutLaterEntries(puts, layer);
    }
    // The list is handed over only after every required put succeeded. On failure *list is left as
    // the caller had it, and the partly filled list stays with the local KroPtr.
    if (puts.Result() != kKroOk) {
        return puts.Result();
    }
    *list = made.Detach();  // the caller's reference
    return kKroOk;
}
