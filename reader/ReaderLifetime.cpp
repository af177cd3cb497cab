// Construction and teardown of the reader object.
#include "reader/Reader.h"

namespace {

template <class Interface>
void ReleaseAndClear(Interface*& object) {
    if (object != nullptr) {
        object->Release();
        object = nullptr;
    }
}

}  // namespace

CPS30Agent_IKroReader::CPS30Agent_IKroReader(IKroClassObject* classObject) noexcept
    : CPS30AgentObject(classObject) {}

CPS30Agent_IKroReader::~CPS30Agent_IKroReader() {
    ReleaseAndClear(dataObject_);
    ReleaseAndClear(handleService_);
    ReleaseAndClear(selector_);
    // document_ is destroyed after this body, with the document's own references.
}
