// The backends' own constructors, which MakeRawInflater chooses between.
#pragma once

#include "pixels/RawInflater.h"

RawInflater* MakeZlibRawInflater(IKroHandles* handles, PlacedObject<RawInflater>& holder);
RawInflater* MakeIsalRawInflater(IKroHandles* handles, PlacedObject<RawInflater>& holder);
// What a zlib inflate result means here.
InflateStatus ZlibStatus(int result);
