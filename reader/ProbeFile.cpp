// ProbeFile: whether a host item holds a Photoshop 3.0 file, by its header.
#include "host/HostServices.h"
#include "reader/Reader.h"

KroResult KRO_CALL CPS30Agent_IKroReader::ProbeFile(const void* item, std::intptr_t) noexcept {
    BeginOperation();
    DocumentStream stream;
    KroPtr<IKroStreamSource> streamSource;
    KroResult result = CreateHostService(Host(), IID_IKroStreamSource, streamSource);
    if (result == kKroOk) {
        result = streamSource->StreamFromItem(item, stream.Place());
    }
    streamSource.Reset();  // not needed once the stream exists
    if (result == kKroOk) {
        result = stream.HasStream() ? stream.Open() : kKroErr_BadFormat;
    }
    if (result == kKroOk) {
        // The probed header goes into a record of its own: the attached
        // document keeps describing the file it was parsed from.
        PS30Header probedHeader;
        result = document_.ReadHeaderInto(stream, &probedHeader);
    }
    return EndOperation(result);
}
