// A document stream is neither copied nor moved, so a test that gives its
// document another stream ends the stream object it holds and makes the new
// one in its place.
#pragma once

#include <new>

#include "document/DocumentStream.h"
#include "host/KroInterfaces.h"

namespace streamtest {

// stream becomes a stream borrowing `borrowed`, or none when it is null.
inline void RenewDocumentStream(DocumentStream& stream, IKroStream* borrowed) {
    stream.~DocumentStream();
    if (borrowed != nullptr) {
        ::new (&stream) DocumentStream(DocumentStream::Borrowing(borrowed));
    } else {
        ::new (&stream) DocumentStream();
    }
}

}  // namespace streamtest
