// Failure: what went wrong inside the plug-in, named for its cause, and the one
// place where each cause becomes the result code hosts of this format expect.
#pragma once

#include <cstdint>

#include "host/KroResults.h"

enum class Failure : std::uint8_t {
    kTruncated,           // the stream ended or refused a read
    kSectionPastStream,   // a section would end past the last position a stream can have
    kSectionTooLarge,     // a section too large to load into one block
    kRowTooWide,          // a row or an image no buffer can hold
    kNoMemory,            // the host refused a block
    kNoDataObject,        // no document attached
    kNoTable,             // an image to expand through a colour table the document does not hold
    kNotADocument,        // no Photoshop 3.0 signature or version, or a record that is no layer record
    kUndeliverable,       // a depth, mode, channel set or size no pixel format describes
    kUnknownCompression,  // a channel coded in a way the dialect does not know
    kBadResourceBlock,    // an image resource block that does not fit its section
    kBadDescriptor,       // an action descriptor that does not fit its block, or of an unknown type
    kBadAdjustment,       // an adjustment layer's settings that do not read as their kind
};

// Hosts expect an allocation failure for every cause that leaves no buffer to
// fill (a missing data object and a missing table among them).
constexpr KroResult ToKroResult(Failure failure) {
    switch (failure) {
    case Failure::kTruncated:
    case Failure::kSectionPastStream: return kKroErr_ReadFailed;
    case Failure::kSectionTooLarge:
    case Failure::kRowTooWide:
    case Failure::kNoMemory:
    case Failure::kNoDataObject:
    case Failure::kNoTable: return kKroErr_OutOfMemory;
    case Failure::kNotADocument:
    case Failure::kUndeliverable:
    case Failure::kUnknownCompression:
    case Failure::kBadDescriptor:
    case Failure::kBadAdjustment: return kKroErr_BadFormat;
    case Failure::kBadResourceBlock: return kKroErr_BadResourceBlock;
    }
    return kKroErr_BadFormat;
}
