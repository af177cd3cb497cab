// zlib's allocations as host handle blocks.
#pragma once

#include <zlib.h>

#include "host/KroInterfaces.h"

// Sets the stream's allocator hooks (before its init) to take every block
// from `handles`.
void UseHandlesForZlib(z_stream& z, IKroHandles* handles);
