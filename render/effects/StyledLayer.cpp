/*
 * Composites one band of a layer and its effects onto a backdrop, using only memory carved from
 * the caller's scratch. DrawStyledLayer turns the layer's alpha into a coverage plane, paints the
 * lower effects straight onto the backdrop, paints the inner ones onto a copy of the content
 * called the body, and composites that body last. Most effects build a mask from the coverage and
 * send a paint through it with DrawThrough. They share one mask plane, so each is finished before
 * the next begins. StyleReach sets how far the planes extend past the band, and the scratch sizes
 * must match what is carved. The Undrawn functions report unsupported settings as bits.
 */
#include "render/effects/StyledLayer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "render/BlendMode.h"
#include "render/effects/BevelSurface.h"
#include "render/effects/EffectMasks.h"

namespace {

// An enabled effect at opacity 0 counts as absent here, in StyleReach and in the reports, so it
// costs no mask and no extra scratch. Bevels have two blends and are tested with BevelDrawn
// instead.
bool Drawn(const EffectBlend& blend) { return blend.enabled && blend.opacity > 0; }

// The offset of a shadow cast by light from `angle` degrees (y down), to whole pixels.
void LightOffset(double angle, double distance, int& dx, int& dy) {
    // The shadow falls away from the light: angle 120 and distance 10 give dx 5 and dy 9, which is
    // right and down for a light at the upper left.
    const double radians = angle * std::numbers::pi / 180;
    dx = static_cast<int>(std::lround(-distance * std::cos(radians)));
    dy = static_cast<int>(std::lround(distance * std::sin(radians)));
}

double ShadowAngle(const ShadowEffect& shadow, const StyleSurroundings& around) {
    return shadow.useGlobalLight ? around.globalAngle : shadow.angle;
}

// A key that BlendModeOfKey does not know falls back to Normal, so the effect is still drawn.
BlendMode ModeOf(std::uint32_t key) { return BlendModeOfKey(key).value_or(BlendMode::Normal); }

// The planes and rows one band's drawing works in, carved from the caller's scratch.
struct BandWork {
    // The mask plane is reused by one effect after another. The spare one is working memory for
    // the mask functions and, for a bevel, then holds its shading.
    Plane coverage, mask, spare;  // coverage: the caller's
    PlaneRect shape;              // the coverage's samples above 0 that the band's masks see
    float* body = nullptr;
    // One band-wide row of source pixels that DrawThrough fills and CompositeRow reads.
    float* row = nullptr;
    std::span<float> line;

    MaskWork Masks() { return {spare, line}; }
};

// Alpha counts as a channel and is the last sample of a pixel, at index Channels - 1.
int Channels(ColourSpace space) { return ColourChannelsOf(space) + 1; }

// One colour for every pixel (the paint's own, when it has one).
bool UniformColour(const EffectPaint& paint, ColourSamples& colour) {
    // The paint is the same everywhere, so any position would do for At. The opacity it returns is
    // dropped, and DrawThrough relies on it being 1.
    if (!paint.IsUniform()) return false;
    float opacity = 1;
    paint.At(0, 0, colour, opacity);
    return true;
}

// A plane's values along one row: its samples where the row crosses it.
class MaskRow {
public:
    // A row above or below the plane gets a width of 0, so At then answers `outside_` for every x
    // and does not touch the null samples.
    MaskRow(const Plane& plane, std::int32_t y)
        : samples_(y >= plane.rect.top && y < plane.rect.Bottom() ? plane.Row(y) : nullptr),
          left_(plane.rect.left),
          width_(samples_ == nullptr ? 0 : plane.rect.width),
          outside_(plane.outside) {}
    float At(std::int32_t x) const {
        // The unsigned cast lets one comparison cover both sides: with left_ 10, an x of 7 wraps
        // to a huge number and fails the width test just as an x past the right edge does.
        const auto at = static_cast<std::uint32_t>(x - left_);
        return at < static_cast<std::uint32_t>(width_) ? samples_[at] : outside_;
    }

private:
    const float* samples_;
    std::int32_t left_, width_;
    float outside_;
};

// Draws `paint` through `mask` (its value at a pixel changed by `adjust`)
// onto `target`, band.width pixels a row, under the effect's mode and
// opacity, times `opacity` and the user mask.
// Beyond the mask's rectangle an effect whose adjusted mask is 0 there
// (`clearBeyond`) paints nothing: with a uniform paint (opacity 1) those
// pixels would composite at alpha 0, so only the rectangle is visited. Only
// `within` is drawn (the band, or the part of a body its cut leaves), and
// where `cut` (or nullptr) reads 0 nothing: the cut clears those pixels.
template <typename Adjust>
void DrawThrough(const Plane& mask, Adjust adjust, bool clearBeyond, const EffectPaint& paint, const EffectBlend& effect,
                 float opacity, const float* userMask, ColourSpace space, PlaneRect band, PlaneRect within,
                 const Plane* cut, float* row, float* target) {
    const int channels = Channels(space);
    // `opacity` goes to the compositor through this blend, while the effect's own opacity is
    // multiplied into each pixel's alpha below. Putting the effect's opacity here as well would
    // apply it twice.
    const LayerBlend blend{ModeOf(effect.blendKey), opacity, 1.0f, FillRule::AsPhotoshop, 0};
    const auto strength = static_cast<float>(effect.opacity);
    ColourSamples uniform{};
    const bool isUniform = UniformColour(paint, uniform);
    const PlaneRect drawn = Intersect(band, within);
    const PlaneRect visited = clearBeyond && isUniform ? Intersect(drawn, mask.rect) : drawn;
    // One colour: set once, as compositing only reads the row.
    if (isUniform) {
        // Pixels sit in `row` by their distance from band.left, not from the visited part, so that
        // one offset serves the row, the user mask and the target alike.
        for (std::int32_t x = visited.left; x < visited.Right(); ++x) {
            float* pixel = row + static_cast<std::size_t>(x - band.left) * channels;
            for (int c = 0; c + 1 < channels; ++c) pixel[c] = uniform[c];
        }
    }
    for (std::int32_t y = visited.top; y < visited.Bottom(); ++y) {
        const MaskRow values(mask, y);
        // Without a cut this row is built over the mask only so that the object exists; the test
        // of `cut` below keeps it from being read.
        const MaskRow cuts(cut != nullptr ? *cut : mask, y);
        const std::size_t rowStart = static_cast<std::size_t>(y - band.top) * band.width;
        std::int32_t runFirst = -1;  // the first pixel of the run being gathered, if any
        const auto compositeRunUpTo = [&](std::int32_t end) {
            if (runFirst < 0) return;
            const std::size_t at = rowStart + static_cast<std::size_t>(runFirst - band.left);
            CompositeRow(space, blend, {runFirst, y}, row + static_cast<std::size_t>(runFirst - band.left) * channels,
                         userMask == nullptr ? nullptr : userMask + at, target + at * channels,
                         static_cast<std::size_t>(end - runFirst));
            runFirst = -1;
        };
        for (std::int32_t x = visited.left; x < visited.Right(); ++x) {
            float* pixel = row + static_cast<std::size_t>(x - band.left) * channels;
            const float value = values.At(x);
            float alpha = 0;
            // Where the mask reads its outside value a clear-beyond effect's alpha is 0.
            if (!((clearBeyond && value == mask.outside) || (cut != nullptr && cuts.At(x) == 0.0f))) {
                // The clamp is part of what the adjusters rely on: the outer stroke's quotient can
                // be negative, and the bevel's shadow and highlight each turn the other's half of
                // the shading negative. Those pixels end at alpha 0.
                const float adjusted = std::clamp(adjust(x, y, value), 0.0f, 1.0f);
                if (isUniform) {  // its opacity is 1
                    alpha = adjusted * strength;
                } else {
                    ColourSamples colour{};
                    float paintOpacity = 1;
                    paint.At(x, y, colour, paintOpacity);
                    for (int c = 0; c + 1 < channels; ++c) pixel[c] = colour[c];
                    // Three strengths multiply: a mask of 0.5, a gradient or pattern opacity of
                    // 0.8 and an effect opacity of 0.75 give alpha 0.3.
                    alpha = adjusted * paintOpacity * strength;
                }
            }
            pixel[channels - 1] = alpha;
            // Runs of pixels at alpha 0 or below, which compositing passes over, are left out.
            if (alpha <= 0) compositeRunUpTo(x);
            else if (runFirst < 0) runFirst = x;
        }
        compositeRunUpTo(visited.Right());
    }
}

const auto kAsIs = [](std::int32_t, std::int32_t, float m) { return m; };

// The colours' target in the space drawn in: the document's Lab form, depth and gray curve.
ColourTarget TargetOf(const StyleSurroundings& around, ColourSpace space) {
    ColourTarget target = around.colours;
    target.lab = target.lab && space == ColourSpace::Rgb;
    target.space = space;
    return target;
}
// A plane's value at (x, y) for pixels visited row by row: the row looked up
// once per row rather than once per pixel.
class RowByRow {
public:
    // Starts on the row just above the plane, where a MaskRow reads the outside value. The cached
    // row and `y_` therefore agree from the start, even if that row is the first one asked for.
    explicit RowByRow(const Plane& plane) : plane_(plane), row_(plane, plane.rect.top - 1), y_(plane.rect.top - 1) {}
    float At(std::int32_t x, std::int32_t y) {
        if (y != y_) {
            row_ = MaskRow(plane_, y);
            y_ = y;
        }
        return row_.At(x);
    }

private:
    // Held by reference, so the plane must outlive this object. At changes the cached row, which
    // also means that one object cannot be shared between threads.
    const Plane& plane_;
    MaskRow row_;
    std::int32_t y_;
};

// Draws one half of a style on one band. Below works with the initial state, the whole band and no
// cut, while Inside narrows `drawn_` and sets `cut_` for everything after it, so a separate object
// is made for each half. For each masked effect the order is fixed: FreshMask, the mask function,
// then Draw, which reads what that function left in `mask_`.
class StyleDrawing {
public:
    StyleDrawing(const LayerEffects& effects, const StyleSurroundings& around, ColourSpace space, PlaneRect band,
                 BandWork& work)
        : effects_(effects), around_(around), space_(space), colours_(TargetOf(around, space)), band_(band),
          work_(work) {}

    // Drop shadows, outer glows and the outer strokes, onto the backdrop.
    void Below(float opacity, const float* userMask, float* backdrop) {
        // The lists are walked from the back, so the first effect of a kind is painted last and
        // lies on top.
        for (auto s = effects_.dropShadows.rbegin(); s != effects_.dropShadows.rend(); ++s) {
            if (!Drawn(s->blend)) continue;
            int dx = 0, dy = 0;
            LightOffset(ShadowAngle(*s, around_), s->distance, dx, dy);
            ShadowMask(work_.coverage, work_.shape, dx, dy, false, s->spread, s->size, FreshMask(), work_.Masks());
            const bool knockOut = s->knocksOut;
            RowByRow coverage(work_.coverage);
            const auto under = [&](std::int32_t x, std::int32_t y, float m) {
                // Holds the shadow back under the layer, so it does not show through translucent
                // parts: a shadow of 0.8 under coverage 0.25 is drawn at 0.6.
                return knockOut ? m * (1 - coverage.At(x, y)) : m;
            };
            // The layer's opacity and user mask are applied here because this paint goes straight
            // to the backdrop. The effects in Inside pass 1 and nullptr, as their body receives
            // both when it is composited.
            Draw(under, MaskClearBeyond(), EffectPaint::Colour(s->colour, colours_), s->blend, opacity, userMask, backdrop);
        }
        for (auto g = effects_.outerGlows.rbegin(); g != effects_.outerGlows.rend(); ++g) {
            if (!Drawn(g->blend)) continue;
            GlowMask(work_.coverage, work_.shape, false, g->precise, g->spread, g->size, FreshMask(), work_.Masks());
            Draw(kAsIs, MaskClearBeyond(), EffectPaint::Colour(g->colour, colours_), g->blend, opacity, userMask, backdrop);
        }
        for (auto s = effects_.strokes.rbegin(); s != effects_.strokes.rend(); ++s) {
            if (!Drawn(s->blend) || s->position == StrokePosition::kInside) continue;
            // A centred stroke is split between the halves: at size 10, 5 pixels grow outward here
            // and 5 go inward in Inside.
            const double size = s->size * (s->position == StrokePosition::kCentre ? 0.5 : 1);
            StrokeMask(work_.coverage, work_.shape, false, size, FreshMask(), work_.Masks());
            // Beyond the shape only, and so that the layer's own edge over it adds up to the grown coverage.
            RowByRow coverage(work_.coverage);
            const auto outside = [&](std::int32_t x, std::int32_t y, float m) {
                const float a = coverage.At(x, y);
                // With grown coverage m 0.9 and layer coverage a 0.5 this gives 0.8, and the layer
                // over it makes 0.5 + 0.5 * 0.8 = 0.9 again. Full coverage returns 0, which also
                // avoids dividing by zero.
                return a < 1 ? (m - a) / (1 - a) : 0.0f;
            };
            if (const std::optional<EffectPaint> paint = StrokePaint(*s)) {
                Draw(outside, MaskClearBeyond(), *paint, s->blend, opacity, userMask, backdrop);
            }
        }
    }

    // Overlays, satin, inner glows and shadows and the inner strokes, onto the
    // body, where `cut` leaves it any alpha (elsewhere the cut clears it).
    bool Inside(const Plane& cut, float* body) {
        // Drawing is limited to the rectangle in which the cut has samples above 0. Both this and
        // `cut_` stay set for every effect below, so the cut's plane must live until the call
        // ends.
        drawn_ = BoundsAboveZero(cut, band_);
        cut_ = &cut;
        // Becomes true once something is painted. The kinds are painted in a fixed order, from
        // pattern overlays up to bevels, and a later kind covers an earlier one.
        bool any = false;
        for (auto p = effects_.patternOverlays.rbegin(); p != effects_.patternOverlays.rend(); ++p) {
            if (!Drawn(p->blend)) continue;
            // A pattern that yields no paint leaves `any` as it was, so a style with nothing else
            // inside reports that the body is unchanged.
            if (const std::optional<EffectPaint> paint = EffectPaint::Pattern(p->placement, around_, space_)) {
                Everywhere(*paint, p->blend, body);
                any = true;
            }
        }
        for (auto g = effects_.gradientOverlays.rbegin(); g != effects_.gradientOverlays.rend(); ++g) {
            if (!Drawn(g->blend)) continue;
            Everywhere(EffectPaint::Gradient(g->gradient, g->placement, around_, colours_), g->blend, body);
            any = true;
        }
        for (auto c = effects_.colourOverlays.rbegin(); c != effects_.colourOverlays.rend(); ++c) {
            if (!Drawn(c->blend)) continue;
            Everywhere(EffectPaint::Colour(c->colour, colours_), c->blend, body);
            any = true;
        }
        for (auto s = effects_.satins.rbegin(); s != effects_.satins.rend(); ++s) {
            if (!Drawn(s->blend)) continue;
            int dx = 0, dy = 0;
            // Satin takes its own angle; unlike the shadows it does not consult the global light.
            LightOffset(s->angle, s->distance, dx, dy);
            SatinMask(work_.coverage, work_.shape, dx, dy, s->size, s->invert, FreshMask(), work_.Masks());
            Draw(kAsIs, MaskClearBeyond(), EffectPaint::Colour(s->colour, colours_), s->blend, 1, nullptr, body);
            any = true;
        }
        for (auto g = effects_.innerGlows.rbegin(); g != effects_.innerGlows.rend(); ++g) {
            if (!Drawn(g->blend)) continue;
            GlowMask(work_.coverage, work_.shape, true, g->precise, g->spread, g->size, FreshMask(), work_.Masks());
            const bool centre = g->source == GlowSource::kCentre;
            // A glow from the centre is the edge glow's mask turned round: 0.3 at a pixel becomes
            // 0.7.
            const auto source = [centre](std::int32_t, std::int32_t, float m) { return centre ? 1 - m : m; };
            // For the inverted mask the clear value is 1 rather than 0, since 1 - 1 is 0. Using
            // MaskClearBeyond here would skip pixels that the centre glow paints at full strength.
            Draw(source, centre ? mask_.outside == 1 : MaskClearBeyond(), EffectPaint::Colour(g->colour, colours_), g->blend, 1, nullptr, body);
            any = true;
        }
        for (auto s = effects_.innerShadows.rbegin(); s != effects_.innerShadows.rend(); ++s) {
            if (!Drawn(s->blend)) continue;
            int dx = 0, dy = 0;
            LightOffset(ShadowAngle(*s, around_), s->distance, dx, dy);
            ShadowMask(work_.coverage, work_.shape, dx, dy, true, s->spread, s->size, FreshMask(), work_.Masks());
            Draw(kAsIs, MaskClearBeyond(), EffectPaint::Colour(s->colour, colours_), s->blend, 1, nullptr, body);
            any = true;
        }
        for (auto s = effects_.strokes.rbegin(); s != effects_.strokes.rend(); ++s) {
            if (!Drawn(s->blend) || s->position == StrokePosition::kOutside) continue;
            const double size = s->size * (s->position == StrokePosition::kCentre ? 0.5 : 1);
            // The inner part needs no correction against the coverage as the outer one does,
            // because the body is treated as covering every pixel and is cut to shape afterwards.
            StrokeMask(work_.coverage, work_.shape, true, size, FreshMask(), work_.Masks());
            if (const std::optional<EffectPaint> paint = StrokePaint(*s)) {
                Draw(kAsIs, MaskClearBeyond(), *paint, s->blend, 1, nullptr, body);
                any = true;
            }
        }
        for (auto b = effects_.bevels.rbegin(); b != effects_.bevels.rend(); ++b) {
            if (!BevelDrawn(*b)) continue;
            DrawBevel(*b, body);
            any = true;
        }
        return any;
    }

private:
    // The heights in the mask plane, their shading in the spare one: the
    // shadow drawn where it is negative, then the highlight where positive.
    void DrawBevel(const BevelEffect& bevel, float* body) {
        // The heights must be finished before the shading starts: BevelHeights borrows the spare
        // plane as working memory, and BevelShading then writes its result there.
        BevelHeights(work_.coverage, work_.shape, bevel, FreshMask(), work_.Masks());
        const BevelLight light = bevel.useGlobalLight ? BevelLight{around_.globalAngle, around_.globalAltitude}
                                                      : BevelLight{bevel.angle, bevel.altitude};
        // A copy of the plane's description, so that changes to its rectangle or outside value do
        // not reach `work_.spare`, which the next effect needs at full size.
        Plane shading = work_.spare;
        BevelShading(mask_, light, drawn_, shading);
        // One signed plane serves both passes: a shading of -0.4 gives the shadow 0.4, and the
        // highlight's -0.4 is clamped to 0.
        const auto shadow = [](std::int32_t, std::int32_t, float m) { return -m; };
        const auto highlight = [](std::int32_t, std::int32_t, float m) { return m; };
        if (Drawn(bevel.shadow)) {
            // No cut is passed, only the `drawn_` rectangle. Pixels in it that the cut clears are
            // removed when DrawStyleInside multiplies the alpha at the end.
            DrawThrough(shading, shadow, true, EffectPaint::Colour(bevel.shadowColour, colours_), bevel.shadow, 1,
                        nullptr, space_, band_, drawn_, nullptr, work_.row, body);
        }
        if (Drawn(bevel.highlight)) {
            DrawThrough(shading, highlight, true, EffectPaint::Colour(bevel.highlightColour, colours_), bevel.highlight,
                        1, nullptr, space_, band_, drawn_, nullptr, work_.row, body);
        }
    }

    // `clearBeyond`: the adjusted mask is 0 wherever the mask reads its outside value.
    template <typename Adjust>
    void Draw(Adjust adjust, bool clearBeyond, const EffectPaint& paint, const EffectBlend& blend, float opacity,
              const float* userMask, float* target) {
        DrawThrough(mask_, adjust, clearBeyond, paint, blend, opacity, userMask, space_, band_, drawn_, cut_, work_.row,
                    target);
    }
    // Meaningful only after the mask function has run, as that is what settles the plane's outside
    // value for the current effect.
    bool MaskClearBeyond() const { return mask_.outside == 0; }

    // Overlays have no mask of their own, so `mask_` may still be another effect's. The adjuster
    // ignores its values, and passing false for `clearBeyond` keeps its rectangle from limiting
    // what is painted.
    void Everywhere(const EffectPaint& paint, const EffectBlend& blend, float* body) {
        const auto full = [](std::int32_t, std::int32_t, float) { return 1.0f; };
        Draw(full, false, paint, blend, 1, nullptr, body);
    }

    // Empty when a pattern stroke gets no paint; callers then skip the stroke. Colours and
    // gradients are converted with `colours_`, while pattern samples are already in the working
    // space and need only `space_`.
    std::optional<EffectPaint> StrokePaint(const StrokeEffect& stroke) const {
        switch (stroke.fill) {
        case StrokeFill::kColour: return EffectPaint::Colour(stroke.colour, colours_);
        case StrokeFill::kGradient: return EffectPaint::Gradient(stroke.gradient, stroke.placement, around_, colours_);
        case StrokeFill::kPattern: return EffectPaint::Pattern(stroke.pattern, around_, space_);
        }
        return std::nullopt;
    }

    // The effects, surroundings and work are references to the caller's objects, so a StyleDrawing
    // must not outlive the call that made it.
    const LayerEffects& effects_;
    const StyleSurroundings& around_;
    ColourSpace space_;
    ColourTarget colours_;
    PlaneRect band_;
    BandWork& work_;
    Plane mask_;  // the last effect's: a mask narrows its plane to where it is not `outside`
    // Initialised from `band_`, so it has to stay declared after it: members are initialised in
    // the order of their declaration.
    PlaneRect drawn_ = band_;  // what of the band effects draw onto
    const Plane* cut_ = nullptr;  // inside the layer: what clears the body after the effects

    // Restores the full rectangle and outside value that the previous effect may have narrowed;
    // without this the next mask would be confined to the last one's area. There is one mask at a
    // time, and a reference returned earlier sees the new one.
    Plane& FreshMask() {
        mask_ = work_.mask;
        return mask_;
    }
};

// The mask planes and rows of one band.
bool CarveWork(std::span<float> scratch, const LayerEffects& effects, PlaneRect band, ColourSpace space,
               BandWork& work) {
    // Takes two grown planes, one pixel row and the mask line, the same parts that
    // StyleHalfScratchFloats adds up; a change to one needs the same change in the other. On false
    // `work` may be half filled and must not be used.
    const PlaneRect grown = band.Grown(StyleReach(effects));
    ScratchCarver carver(scratch);
    if (!carver.TakePlane(grown, 0, work.mask) || !carver.TakePlane(grown, 0, work.spare)) return false;
    const std::size_t rowFloats = static_cast<std::size_t>(band.width) * Channels(space);
    const std::span<float> row = carver.Take(rowFloats);
    work.line = carver.Take(MaskLineFloats(grown, StyleReach(effects)));
    work.row = row.data();
    // A row of the wrong length or an empty line means that the scratch ran out, so the pointer
    // stored above counts only when this returns true.
    return row.size() == rowFloats && !work.line.empty();
}

// What of the coverage a band's masks can read: their planes reach
// StyleReach around the band, and a shadow reads as far again beyond them.
PlaneRect ShapeSeenBy(const LayerEffects& effects, const Plane& coverage, PlaneRect band) {
    // With a reach of 12 the mask planes extend 12 pixels past the band, and a shadow at their
    // edge reads up to 12 further, so coverage within 24 pixels matters. A smaller margin would
    // lose the parts of shadows cast from outside the band.
    return BoundsAboveZero(coverage, band.Grown(2 * StyleReach(effects)));
}

// The layer's pixel at (x, y), or none beyond what the caller read.
const float* PixelAt(const LayerPixels& pixels, std::int32_t x, std::int32_t y) {
    if (!pixels.rect.Contains(x, y) || pixels.samples == nullptr) return nullptr;
    const std::size_t at = static_cast<std::size_t>(y - pixels.rect.top) * pixels.rect.width + (x - pixels.rect.left);
    return pixels.samples + at * Channels(pixels.space);
}

// Copies the content's alpha into the plane, clamped to 0..1. Each row is zeroed first because
// scratch holds leftover values, and pixels without content, or a null `samples`, must read as
// uncovered.
void ReadCoverage(const LayerPixels& pixels, Plane& coverage) {
    const int channels = Channels(pixels.space);
    const PlaneRect read = pixels.samples == nullptr ? PlaneRect{} : Intersect(pixels.rect, coverage.rect);
    for (std::int32_t y = coverage.rect.top; y < coverage.rect.Bottom(); ++y) {
        float* row = coverage.Row(y);
        std::fill(row, row + coverage.rect.width, 0.0f);
        if (read.Empty() || y < read.top || y >= read.Bottom()) continue;
        const float* pixel = PixelAt(pixels, read.left, y);
        float* out = row + (read.left - coverage.rect.left);
        for (std::int32_t x = 0; x < read.width; ++x, pixel += channels) out[x] = std::clamp(pixel[channels - 1], 0.0f, 1.0f);
    }
}

// The body starts as the content, its alpha `alpha` (or the content's own),
// row by row from what the caller read (nothing beyond it).
void ReadBody(const LayerPixels& pixels, PlaneRect band, const float* alpha, float* body) {
    const int channels = Channels(pixels.space);
    const std::size_t rowFloats = static_cast<std::size_t>(band.width) * channels;
    for (std::int32_t y = band.top; y < band.Bottom(); ++y) {
        float* out = body + static_cast<std::size_t>(y - band.top) * rowFloats;
        std::fill(out, out + rowFloats, 0.0f);
        const std::int32_t from = std::max(band.left, pixels.rect.left);
        const std::int32_t to = std::min(band.Right(), pixels.rect.Right());
        if (pixels.samples != nullptr && y >= pixels.rect.top && y < pixels.rect.Bottom() && from < to) {
            const float* in = PixelAt(pixels, from, y);
            std::copy(in, in + static_cast<std::size_t>(to - from) * channels,
                      out + static_cast<std::size_t>(from - band.left) * channels);
        }
        // With an alpha given, every pixel of the band gets it, even where there is no content and
        // the colour stays 0. That lets effects blend over a solid body, and the cut later removes
        // what lies outside the shape.
        if (alpha == nullptr) continue;
        for (std::int32_t x = 0; x < band.width; ++x) out[static_cast<std::size_t>(x) * channels + channels - 1] = *alpha;
    }
}

// The cap of 4096 bounds how large the planes can grow, and 2 pixels are added as a margin:
// distance 5.5 and size 10 give 16 + 2 = 18.
std::int32_t Reach(double distance, double size) {
    return static_cast<std::int32_t>(std::ceil(std::min(distance + size, 4096.0))) + 2;
}

}  // namespace

// Does not look at `effects.enabled`, so callers must check that themselves. A centred stroke
// counts both here and in HasEffectsInside, as each half draws part of it.
bool HasEffectsBelow(const LayerEffects& effects) {
    const auto any = [](const auto& list) {
        return std::any_of(list.begin(), list.end(), [](const auto& e) { return Drawn(e.blend); });
    };
    const bool outerStroke = std::any_of(effects.strokes.begin(), effects.strokes.end(), [](const StrokeEffect& s) {
        return Drawn(s.blend) && s.position != StrokePosition::kInside;
    });
    return outerStroke || any(effects.dropShadows) || any(effects.outerGlows);
}

// Like its counterpart, leaves `effects.enabled` to the caller. Pattern overlays count even when
// their pattern was not loaded, so a true answer does not promise that DrawStyleInside will paint.
bool HasEffectsInside(const LayerEffects& effects) {
    const auto any = [](const auto& list) {
        return std::any_of(list.begin(), list.end(), [](const auto& e) { return Drawn(e.blend); });
    };
    const bool innerStroke = std::any_of(effects.strokes.begin(), effects.strokes.end(), [](const StrokeEffect& s) {
        return Drawn(s.blend) && s.position != StrokePosition::kOutside;
    });
    const bool bevel = std::any_of(effects.bevels.begin(), effects.bevels.end(), BevelDrawn);
    return innerStroke || bevel || any(effects.patternOverlays) || any(effects.gradientOverlays) ||
           any(effects.colourOverlays) || any(effects.satins) || any(effects.innerGlows) || any(effects.innerShadows);
}

// Only effects that are drawn count: a style keeps the settings of disabled ones.
std::int32_t StyleReach(const LayerEffects& effects) {
    // The widest single effect decides, since effects do not build on each other's masks. Overlays
    // add nothing because they use no mask, and strokes count at full size even when centred. The
    // result is 0 when nothing needs room.
    std::int32_t reach = 0;
    const auto widen = [&](const EffectBlend& blend, double distance, double size) {
        if (Drawn(blend)) reach = std::max(reach, Reach(distance, size));
    };
    for (const ShadowEffect& s : effects.dropShadows) widen(s.blend, s.distance, s.size);
    for (const ShadowEffect& s : effects.innerShadows) widen(s.blend, s.distance, s.size);
    for (const GlowEffect& g : effects.outerGlows) widen(g.blend, 0, g.size);
    for (const GlowEffect& g : effects.innerGlows) widen(g.blend, 0, g.size);
    for (const SatinEffect& s : effects.satins) widen(s.blend, s.distance, s.size);
    for (const StrokeEffect& s : effects.strokes) widen(s.blend, 0, s.size);
    for (const BevelEffect& b : effects.bevels) {
        if (BevelDrawn(b)) reach = std::max(reach, BevelReach(b));
    }
    return reach;
}

// Must match CarveWork part by part. A 100 by 10 RGB band with a reach of 4 grows to 108 by 18, or
// 1944 samples; two such planes and a row of 400 make 4288 floats, plus the mask line.
std::size_t StyleHalfScratchFloats(const LayerEffects& effects, PlaneRect band, ColourSpace space) {
    const std::int32_t reach = StyleReach(effects);
    const PlaneRect grown = band.Grown(reach);
    return 2 * grown.Area() + static_cast<std::size_t>(band.width) * Channels(space) + MaskLineFloats(grown, reach);
}

// Adds the coverage plane and the body to one half's needs. The halves run one after the other and
// reuse the same memory, so it is counted once.
std::size_t StyleScratchFloats(const LayerEffects& effects, PlaneRect band, ColourSpace space) {
    return StyleHalfScratchFloats(effects, band, space) + band.Grown(StyleReach(effects)).Area() +
           band.Area() * Channels(space);
}

// `mask` and `backdrop` start at the band's top left and are band.width pixels a row, while
// `coverage` should extend past the band so that shadows and glows from outside it are seen. False
// means that nothing was drawn: the style is off, the band is empty or the scratch is too small.
// True does not mean that an effect was found.
bool DrawStyleBelow(const LayerEffects& effects, const StyleSurroundings& around, ColourSpace space,
                    const Plane& coverage, float opacity, const float* mask, float* backdrop, PlaneRect band,
                    std::span<float> scratch) {
    BandWork work;
    if (!effects.enabled || band.width <= 0 || band.height <= 0) return false;
    if (!CarveWork(scratch, effects, band, space, work)) return false;
    work.coverage = coverage;
    work.shape = ShapeSeenBy(effects, coverage, band);
    StyleDrawing(effects, around, space, band, work).Below(opacity, mask, backdrop);
    return true;
}

// Also returns false when no inner effect painted anything. The cut has then not been applied to
// the body's alpha, and the caller has to handle that itself, as DrawStyledLayer does by reading
// the body again.
bool DrawStyleInside(const LayerEffects& effects, const StyleSurroundings& around, ColourSpace space,
                     const Plane& coverage, const Plane* cut, float* body, PlaneRect band, std::span<float> scratch) {
    BandWork work;
    if (!effects.enabled || band.width <= 0 || band.height <= 0) return false;
    if (!CarveWork(scratch, effects, band, space, work)) return false;
    work.coverage = coverage;
    work.shape = ShapeSeenBy(effects, coverage, band);
    // Without a separate cut the layer's own coverage trims the body.
    const Plane& cutBy = cut != nullptr ? *cut : coverage;
    if (!StyleDrawing(effects, around, space, band, work).Inside(cutBy, body)) return false;
    const int channels = Channels(space);
    for (std::int32_t y = band.top; y < band.Bottom(); ++y) {
        const MaskRow cuts(cutBy, y);
        float* pixel = body + static_cast<std::size_t>(y - band.top) * band.width * channels;
        // This gives the solid body its shape: a fill of 0.5 under coverage 0.8 ends at alpha 0.4.
        // It has to come after all the effects, which were painted as if the layer covered every
        // pixel.
        for (std::int32_t x = band.left; x < band.Right(); ++x, pixel += channels) pixel[channels - 1] *= cuts.At(x);
    }
    return true;
}

namespace {

// 0 means that the style gives nothing to report; each of the others has its own bit, so several
// bevels can be combined with OR.
std::uint32_t UndrawnBevelStyle(BevelStyle style) {
    switch (style) {
    case BevelStyle::kInner: return 0;
    case BevelStyle::kOuter: return kUndrawnOuterBevel;
    case BevelStyle::kEmboss: return kUndrawnEmboss;
    case BevelStyle::kPillow: return kUndrawnPillowEmboss;
    case BevelStyle::kStrokeEmboss: return kUndrawnStrokeEmboss;
    }
    return 0;
}

std::uint32_t UndrawnBevelTechnique(BevelTechnique technique) {
    switch (technique) {
    case BevelTechnique::kSmooth: return 0;
    case BevelTechnique::kChiselHard: return kUndrawnChiselHard;
    case BevelTechnique::kChiselSoft: return kUndrawnChiselSoft;
    }
    return 0;
}

// A bevel not drawn says by its style and technique why; one drawn, what it is drawn without.
std::uint32_t UndrawnOfBevel(const BevelEffect& bevel) {
    // Tests `enabled` rather than a blend, since a bevel has separate ones for highlight and
    // shadow.
    if (!bevel.enabled) return 0;
    const std::uint32_t unlike = UndrawnBevelStyle(bevel.style) | UndrawnBevelTechnique(bevel.technique);
    // A bevel of a supported style and technique that BevelDrawn still refuses returns 0 here, so
    // its gloss, soften, contour and texture settings are not reported either.
    if (unlike != 0 || !BevelDrawn(bevel)) return unlike;
    std::uint32_t without = bevel.gloss.linear ? 0 : kUndrawnContour;
    without |= bevel.soften > 0 ? kUndrawnBevelSoften : 0;
    without |= bevel.contourShaped ? kUndrawnBevelContour : 0;
    without |= bevel.textured ? kUndrawnBevelTexture : 0;
    return without;
}

}  // namespace

// Only inspects settings and draws nothing. The bits of all effects are combined with OR, so a bit
// says that some effect has the problem, not which one or how many. Effects that Drawn rejects are
// passed over, as they would not show anyway.
std::uint32_t UndrawnStyleOf(const LayerEffects& effects, const StyleSurroundings& around) {
    if (!effects.enabled) return 0;
    std::uint32_t undrawn = 0;
    const auto contour = [&](const Contour& c) { undrawn |= c.linear ? 0 : kUndrawnContour; };
    const auto gradient = [&](const GradientDefinition& g) {
        undrawn |= g.noise ? kUndrawnNoiseGradient : 0;
        undrawn |= DrawsInterpolation(g.interpolation, around.colours) ? 0 : kUndrawnInterpolation;
    };
    const auto pattern = [&](const PatternPlacement& p) {
        // The lookup is in the patterns loaded for this drawing, so one that was left out while
        // loading is reported as missing.
        undrawn |= FindPattern(around.patterns, p.pattern) == nullptr ? kUndrawnPattern : 0;
    };
    for (const auto* list : {&effects.dropShadows, &effects.innerShadows}) {
        for (const ShadowEffect& s : *list) {
            if (!Drawn(s.blend)) continue;
            contour(s.contour);
            undrawn |= s.noise > 0 ? kUndrawnNoise : 0;
        }
    }
    for (const auto* list : {&effects.outerGlows, &effects.innerGlows}) {
        for (const GlowEffect& g : *list) {
            if (!Drawn(g.blend)) continue;
            contour(g.contour);
            undrawn |= (g.noise > 0 || g.jitter > 0) ? kUndrawnNoise : 0;
            undrawn |= g.gradientFill ? kUndrawnGlowGradient : 0;
            // A range of 0.5 counts as unchanged, with a small tolerance for stored values: 0.504
            // passes and 0.51 is reported.
            undrawn |= std::fabs(g.range - 0.5) > 0.005 ? kUndrawnGlowRange : 0;
        }
    }
    for (const SatinEffect& s : effects.satins) {
        if (Drawn(s.blend)) contour(s.contour);
    }
    for (const GradientOverlay& g : effects.gradientOverlays) {
        if (Drawn(g.blend)) gradient(g.gradient);
    }
    for (const PatternOverlay& p : effects.patternOverlays) {
        if (Drawn(p.blend)) pattern(p.placement);
    }
    for (const StrokeEffect& s : effects.strokes) {
        if (!Drawn(s.blend)) continue;
        if (s.fill == StrokeFill::kGradient) gradient(s.gradient);
        if (s.fill == StrokeFill::kPattern) pattern(s.pattern);
    }
    for (const BevelEffect& b : effects.bevels) undrawn |= UndrawnOfBevel(b);
    return undrawn;
}

std::vector<std::string_view> UndrawnStyleNames(std::uint32_t undrawn) {
    // A name's position is its bit number, so the order must follow the kUndrawn constants: the
    // value 5 has bits 0 and 2 set and gives "outer bevel" and "noise". Bits past the end of the
    // table are ignored.
    static constexpr std::string_view kNames[] = {
        "outer bevel", "non-linear contour", "noise", "missing pattern", "noise gradient",
        "gradient glow",    "glow range",         "scratch too small", "gradient interpolation",
        "effects below a clipped layer", "a style it does not read",
        "emboss", "pillow emboss", "stroke emboss", "chisel hard bevel", "chisel soft bevel",
        "bevel soften", "bevel contour", "bevel texture",
    };
    std::vector<std::string_view> names;
    for (std::size_t bit = 0; bit < std::size(kNames); ++bit) {
        if ((undrawn >> bit) & 1u) names.push_back(kNames[bit]);
    }
    return names;
}

// Names each kind once, however many effects of it are drawn. The views point at string literals,
// so they stay valid after `effects` is gone.
std::vector<std::string_view> StyleEffectNames(const LayerEffects& effects) {
    std::vector<std::string_view> names;
    const auto note = [&](const auto& list, std::string_view name) {
        if (std::any_of(list.begin(), list.end(), [](const auto& e) { return Drawn(e.blend); })) names.push_back(name);
    };
    if (!effects.enabled) return names;
    note(effects.dropShadows, "drop shadow");
    note(effects.innerShadows, "inner shadow");
    note(effects.outerGlows, "outer glow");
    note(effects.innerGlows, "inner glow");
    note(effects.satins, "satin");
    note(effects.colourOverlays, "colour overlay");
    note(effects.gradientOverlays, "gradient overlay");
    note(effects.patternOverlays, "pattern overlay");
    note(effects.strokes, "stroke");
    // Asks only whether a bevel is enabled, so one that is not drawn, such as an unsupported
    // style, is still named.
    if (std::any_of(effects.bevels.begin(), effects.bevels.end(), [](const BevelEffect& b) { return b.enabled; })) {
        names.push_back("bevel and emboss");
    }
    return names;
}

std::uint32_t DrawStyledLayer(const LayerEffects& effects, const StyleSurroundings& around, const LayerBlend& layer,
                              const LayerPixels& pixels, const float* mask, float* backdrop, PlaneRect band,
                              std::span<float> scratch) {
    BandWork work;
    if (band.width <= 0 || band.height <= 0) return 0;
    // Checked before anything is painted, so when the scratch is too small the backdrop is left
    // exactly as it was.
    if (scratch.size() < StyleScratchFloats(effects, band, pixels.space)) return kUndrawnScratch;
    // The coverage and the body first, the halves' own work after them.
    ScratchCarver carver(scratch);
    const std::size_t bodyFloats = band.Area() * Channels(pixels.space);
    carver.TakePlane(band.Grown(StyleReach(effects)), 0, work.coverage);
    work.body = carver.Take(bodyFloats).data();
    // Both halves get the memory behind the coverage and the body, because the inner half still
    // reads the first and writes the second. The lower half is done with its planes by the time
    // the inner one carves the same space.
    const std::span<float> halves = scratch.subspan(work.coverage.rect.Area() + bodyFloats);
    ReadCoverage(pixels, work.coverage);
    if (effects.enabled) {
        DrawStyleBelow(effects, around, pixels.space, work.coverage, layer.opacity, mask, backdrop, band, halves);
    }
    // The body as if the layer covered every pixel: the content at the fill's alpha.
    LayerBlend bodyBlend = layer;
    const float fill = layer.fill;
    // Without inner effects the body keeps the content's own alpha and the compositor applies the
    // fill, so the detour through a solid body is avoided.
    const bool inside = effects.enabled && HasEffectsInside(effects);
    ReadBody(pixels, band, inside ? &fill : nullptr, work.body);
    if (inside && DrawStyleInside(effects, around, pixels.space, work.coverage, nullptr, work.body, band, halves)) {
        // Leaving the layer's fill in place would apply it twice: 0.5 would end as 0.25.
        bodyBlend.fill = 1;  // in the body already
    } else if (inside) {
        // Reached when every inner effect fell away, for example a lone pattern overlay without
        // its pattern. The body still has the flat fill alpha over the whole band, so the content
        // is read again with its own alpha, and the fill stays with the compositor.
        ReadBody(pixels, band, nullptr, work.body);
    }
    const int channels = Channels(pixels.space);
    const std::size_t width = static_cast<std::size_t>(band.width);
    for (std::int32_t y = 0; y < band.height; ++y) {
        const std::size_t offset = static_cast<std::size_t>(y) * width;
        // The layer's opacity and the user mask act here on the content and its inner effects
        // together, after the shadows, glows and outer strokes are already on the backdrop.
        CompositeRow(pixels.space, bodyBlend, {band.left, band.top + y}, work.body + offset * channels,
                     mask == nullptr ? nullptr : mask + offset, backdrop + offset * channels, width);
    }
    return effects.enabled ? UndrawnStyleOf(effects, around) : 0;
}

// Fills `content` with rect.width pixels a row, starting at the rectangle's top left. The paint's
// opacity becomes each pixel's alpha, so the result can serve as layer pixels.
bool DrawFillContent(const FillLayer& fill, const StyleSurroundings& around, ColourSpace space, PlaneRect rect,
                     float* content) {
    std::optional<EffectPaint> paint;
    switch (fill.kind) {
    case FillKind::kSolidColour: paint = EffectPaint::Colour(fill.colour, TargetOf(around, space)); break;
    case FillKind::kGradient:
        paint = EffectPaint::Gradient(fill.gradient, fill.placement, around, TargetOf(around, space));
        break;
    case FillKind::kPattern: paint = EffectPaint::Pattern(fill.pattern, around, space); break;
    }
    // No paint, as with a pattern that was not loaded, returns before `content` is written, so the
    // caller must not use the buffer then.
    if (!paint) return false;
    const int channels = Channels(space);
    for (std::int32_t y = rect.top; y < rect.Bottom(); ++y) {
        for (std::int32_t x = rect.left; x < rect.Right(); ++x) {
            ColourSamples colour;
            float opacity = 1;
            paint->At(x, y, colour, opacity);
            float* pixel = content + (static_cast<std::size_t>(y - rect.top) * rect.width + (x - rect.left)) * channels;
            for (int c = 0; c + 1 < channels; ++c) pixel[c] = colour[c];
            pixel[channels - 1] = opacity;
        }
    }
    return true;
}
