// The records exchanged with a host keep their 32-bit Windows byte layouts; the
// header asserts them for any 32-bit build, and this unit makes sure the module's
// Windows build is one.
#include <cstddef>

#include "host/KroRecords.h"

static_assert(sizeof(void*) == 4, "the Windows module is a 32-bit library");
static_assert(sizeof(KroClassInfo) == 40);
static_assert(sizeof(KroFormatDescriptor) == 20);
static_assert(offsetof(KroFormatDescriptor, targetDevice) == 4);
static_assert(offsetof(KroFormatDescriptor, aspect) == 8);
static_assert(offsetof(KroFormatDescriptor, pieceIndex) == 12);
static_assert(offsetof(KroFormatDescriptor, mediumTypes) == 16);
static_assert(sizeof(KroPixelFormat) == 2088);
static_assert(sizeof(KroColorEntry) == 8);
static_assert(sizeof(KroPixelTypeList) == 16);
