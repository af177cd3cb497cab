/*
 * Turns the bytes of an RGB device link into a cube of float samples by running a regular grid of
 * RGB inputs through a Little CMS transform. Context, profile and transform are created in that
 * order, each held by a smart pointer, so an early return releases what exists so far, the context
 * last. Without PS30_WITH_LCMS2 both functions just answer false.
 */
#include "document/LookupProfile.h"

#if PS30_WITH_LCMS2

#include <lcms2.h>

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

struct ContextRelease {
    void operator()(cmsContext context) const { cmsDeleteContext(context); }
};
struct ProfileRelease {
    void operator()(void* profile) const { cmsCloseProfile(static_cast<cmsHPROFILE>(profile)); }
};
struct TransformRelease {
    void operator()(void* transform) const { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform)); }
};

bool IsRgbDeviceLink(cmsHPROFILE profile) {
    return cmsGetDeviceClass(profile) == cmsSigLinkClass && cmsGetColorSpace(profile) == cmsSigRgbData &&
           cmsGetPCS(profile) == cmsSigRgbData;
}

}  // namespace

bool ProfileLookupsRead() { return true; }

bool SampleDeviceLink(std::span<const std::uint8_t> profile, ColourLookupAdjustment& lookup) {
    // A context of its own: no state shared with other documents or threads.
    const std::unique_ptr<std::remove_pointer_t<cmsContext>, ContextRelease> context(cmsCreateContext(nullptr, nullptr));
    // Little CMS takes the length as a 32-bit number; a longer span would be cut short by the cast
    // below.
    if (!context || profile.empty() || profile.size() > 0xFFFFFFFFu) return false;
    const std::unique_ptr<void, ProfileRelease> link(
        cmsOpenProfileFromMemTHR(context.get(), profile.data(), static_cast<cmsUInt32Number>(profile.size())));
    if (!link || !IsRgbDeviceLink(link.get())) return false;
    // A device link holds both ends of the conversion, so the output profile is null.
    const std::unique_ptr<void, TransformRelease> transform(cmsCreateTransformTHR(
        context.get(), link.get(), TYPE_RGB_FLT, nullptr, TYPE_RGB_FLT, INTENT_PERCEPTUAL,
        cmsFLAGS_NOCACHE));
    if (!transform) return false;

    constexpr std::size_t n = kProfileLookupPoints;
    std::vector<float> inputs(n * n * n * 3);
    // Red runs fastest, blue slowest: a sample starts at ((b * 33 + g) * 33 + r) * 3, so r = 1, g
    // = 2, b = 0 starts at 201.
    for (std::size_t b = 0, i = 0; b < n; ++b) {
        for (std::size_t g = 0; g < n; ++g) {
            for (std::size_t r = 0; r < n; ++r, i += 3) {
                inputs[i] = static_cast<float>(r) / (n - 1);
                inputs[i + 1] = static_cast<float>(g) / (n - 1);
                inputs[i + 2] = static_cast<float>(b) / (n - 1);
            }
        }
    }
    ColourLookupAdjustment sampled;
    sampled.size = kProfileLookupPoints;
    sampled.table.resize(inputs.size());
    // The count is in pixels, not floats: 33 * 33 * 33 = 35937.
    cmsDoTransform(transform.get(), inputs.data(), sampled.table.data(), static_cast<cmsUInt32Number>(n * n * n));
    lookup = std::move(sampled);
    return true;
}

#else

bool ProfileLookupsRead() { return false; }
bool SampleDeviceLink(std::span<const std::uint8_t>, ColourLookupAdjustment&) { return false; }

#endif
