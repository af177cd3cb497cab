// The renderer's report put into the rendering interface's record of names
// (KroRenderNames): the undrawn parts of layer styles by their names, and the
// adjustments not applied with why, as plain text lists of fixed size.
#pragma once

#include "host/KroCompositeRendering.h"
#include "render/RenderDocument.h"

KroRenderNames UndrawnNamesOf(const RenderReport& report) noexcept;
