/*
 * Chooses the inflate library at compile time and builds the requested inflater in the caller's
 * holder.
 */
#include "pixels/RawInflater.h"

#include "pixels/InflaterBackends.h"

InflaterBackend ModuleInflaterBackend() {
#if PS30_INFLATE_WITH_ISAL
    // This choice needs PS30_HAVE_ISAL as well, or MakeRawInflater returns null for it.
    return InflaterBackend::Isal;
#else
    return InflaterBackend::Zlib;
#endif
}

bool HasInflaterBackend(InflaterBackend backend) {
#if PS30_HAVE_ISAL
    (void)backend;
    return true;
#else
    return backend == InflaterBackend::Zlib;
#endif
}

RawInflater* MakeRawInflater(InflaterBackend backend, IKroHandles* handles, PlacedObject<RawInflater>& holder) {
    // Done before the switch, so it happens even when null is returned.
    holder.Reset();
    switch (backend) {
    case InflaterBackend::Zlib: return MakeZlibRawInflater(handles, holder);
    case InflaterBackend::Isal:
#if PS30_HAVE_ISAL
        return MakeIsalRawInflater(handles, holder);
#else
        return nullptr;
#endif
    }
    return nullptr;
}
