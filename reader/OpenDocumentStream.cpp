/*
 * Turns the attached data object into an open stream with two host services: the registry looks up
 * the format name for the descriptor, and the stream source uses that descriptor to place a stream
 * in the caller's object. Each step runs only while the result is still Ok, so the first failure
 * is returned.
 */
#include "document/Failure.h"
#include "host/HostServices.h"
#include "host/ReaderFormat.h"
#include "reader/Reader.h"

KroResult CPS30Agent_IKroReader::OpenDocumentStream(DocumentStream& stream) noexcept {
    // Checked first, so a reader with nothing attached asks the host for no service.
    if (!dataObject_) {
        return ToKroResult(Failure::kNoDataObject);
    }
    KroPtr<IKroStreamSource> streamSource;
    KroPtr<IKroFormatRegistry> formatRegistry;
    KroResult result = CreateHostService(Host(), IID_IKroStreamSource, streamSource);
    if (result == kKroOk) {
        result = CreateHostService(Host(), IID_IKroFormatRegistry, formatRegistry);
    }
    KroFormatDescriptor descriptor{};
    if (result == kKroOk) {
        descriptor.formatId = 0;
        descriptor.targetDevice = nullptr;
        descriptor.aspect = 1;
        descriptor.pieceIndex = -1;
        descriptor.mediumTypes = 0x7FFFFFFF;
        result = formatRegistry->GetFormatId(kPS30FormatName, &descriptor);
    }
    if (result == kKroOk) {
        result = streamSource->StreamFromData(dataObject_.Get(), &descriptor, stream.Place());
    }
    if (result == kKroOk) {
        result = stream.Open();
    }
    return result;
}
