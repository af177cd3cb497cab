// SetDataObject: attaching a document to the reader, which parses it and
// chooses the composite image's output format.
#include "document/CurrentStream.h"
#include "host/KroIdentifiers.h"
#include "reader/CurrentStreamScope.h"
#include "reader/Reader.h"

KroResult CPS30Agent_IKroReader::ObtainHandleService() noexcept {
    if (handleService_ != nullptr) {
        return kKroOk;
    }
    void* service = nullptr;
    const KroResult result = Host()->QueryInterface(IID_IKroHandles, &service);
    if (result == kKroOk) {
        handleService_ = static_cast<IKroHandles*>(service);
    }
    return result;
}

KroResult KRO_CALL CPS30Agent_IKroReader::SetDataObject(IKroDataObject* dataObject) noexcept {
    // A new attach selects the composite image again.
    if (selector_ != nullptr) {
        selector_->Release();
        selector_ = nullptr;
    }
    if (dataObject != nullptr) {
        dataObject->AddRef();  // before the old one goes: it may be the same object
    }
    if (dataObject_ != nullptr) {
        dataObject_->Release();
    }
    dataObject_ = dataObject;

    CurrentStreamScope streamScope;
    KroResult result = ObtainHandleService();
    if (result == kKroOk && handleService_ != nullptr) {
        document_.AttachServices(handleService_, Memory(), Host());
    }
    if (result == kKroOk) {
        // Nothing of a file attached before may be reported for this one.
        document_.ResetFileState();
        result = OpenDocumentStream(&currentStream);
    }
    if (result == kKroOk) {
        result = document_.ParseDocument(&pixelFormat_, &typeCount_, &candidates_);
    }
    return result;
}
