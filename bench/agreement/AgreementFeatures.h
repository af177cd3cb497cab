// The rendering features a document's layers use, by name, for the agreement table.
#pragma once

#include <string>

#include "document/DocumentStream.h"
#include "document/PS30Document.h"

namespace agreement {

// Features of the documented list are named plainly; those outside it
// (adjustments, effects, vector-only content, ...) are marked with a '!'.
std::string FeaturesOf(CPS30Document& document, DocumentStream& stream);

}  // namespace agreement
