// hostkit's name for the reference holder both sides of the interfaces share.
#pragma once

#include "host/KroPtr.h"

namespace hostkit {
using ::KroPtr;
}  // namespace hostkit
