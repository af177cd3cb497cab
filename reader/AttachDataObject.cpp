// SetDataObject: attaching a document to the reader, which parses it and
// chooses the composite image's output format.
#include "host/KroIdentifiers.h"
#include "pixels/FormatChoice.h"
#include "reader/Reader.h"

KroResult CPS30Agent_IKroReader::ObtainHandleService() noexcept {
    if (handleService_) {
        return kKroOk;
    }
    void* service = nullptr;
    const KroResult result = Host()->QueryInterface(IID_IKroHandles, &service);
    if (result == kKroOk) {
        handleService_ = KroPtr<IKroHandles>::Adopt(static_cast<IKroHandles*>(service));
    }
    return result;
}

KroResult CPS30Agent_IKroReader::ParseAndDescribe(DocumentStream& stream) noexcept {
    KroResult result = document_.ParseDocument(stream);
    if (result == kKroOk) {
        result = DescribeComposite(document_, &pixelFormat_, &typeCount_, &candidates_);
    }
    return result;
}

KroResult KRO_CALL CPS30Agent_IKroReader::SetDataObject(IKroDataObject* dataObject) noexcept {
    BeginOperation();
    // A new attach selects the composite image again.
    selector_.Reset();
    dataObject_ = KroPtr<IKroDataObject>::Share(dataObject);  // taken before the old one goes: it may be the same

    DocumentStream stream;
    KroResult result = ObtainHandleService();
    if (result == kKroOk && handleService_) {
        document_.AttachServices(handleService_.Get(), Memory(), Host());
    }
    if (result == kKroOk) {
        // Nothing of a file attached before may be reported for this one.
        document_.ResetFileState();
        result = OpenDocumentStream(stream);
    }
    if (result == kKroOk) {
        result = ParseAndDescribe(stream);
    }
    if (result == kKroOk) {
        document_.KeepLayerLayout();
    }
    return EndOperation(result);
}
