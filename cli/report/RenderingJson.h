// What the renderer left out of a composite rendered from the layers, as JSON
// (info --json's "rendering" and the composite's in layers.json): the layers
// skipped, the kinds skipped, and what the module named of them.
#pragma once

#include "cli/report/DocumentReport.h"
#include "cli/report/RenderWords.h"

namespace psd30 {

// Json: nlohmann::json or nlohmann::ordered_json.
template <class Json>
Json RenderingJson(const RenderingReport& rendering) {
    const KroRenderReport& report = rendering.report;
    Json adjustments = Json::array();
    for (const hostkit::UndrawnAdjustment& adjustment : rendering.undrawn.adjustments) {
        adjustments.push_back(Json{{"name", adjustment.name}, {"why", adjustment.why}});
    }
    return Json{{"skippedLayers", report.skippedLayers},
                {"firstSkipped", report.firstSkipped < 0 ? Json() : Json(report.firstSkipped)},
                {"skipped", RenderSkipKinds(report.skippedFeatures)},
                {"undrawnEffects", rendering.undrawn.effects},
                {"undrawnAdjustments", adjustments},
                {"unnamed", rendering.undrawn.omitted}};
}

}  // namespace psd30
