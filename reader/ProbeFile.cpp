// ProbeFile: whether a host item holds a Photoshop 3.0 file, by its header.
#include "document/CurrentStream.h"
#include "frame/KroRef.h"
#include "reader/CurrentStreamScope.h"
#include "reader/Reader.h"

KroResult KRO_CALL CPS30Agent_IKroReader::ProbeFile(const void* item, std::intptr_t) noexcept {
    CurrentStreamScope streamScope;
    KroRef<IKroStreamSource> streamSource;
    KroResult result = CreateHostService(Host(), IID_IKroStreamSource, streamSource);
    if (result == kKroOk) {
        result = streamSource->StreamFromItem(item, &currentStream);
    }
    streamSource.reset();  // not needed once the stream exists
    if (result == kKroOk) {
        result = currentStream != nullptr ? currentStream->Open(0, 1) : kKroErr_BadFormat;
    }
    if (result == kKroOk) {
        // The probed header goes into a record of its own: the attached
        // document keeps describing the file it was parsed from.
        PS30Header probedHeader;
        result = document_.ReadHeaderInto(&probedHeader);
    }
    return result;
}
