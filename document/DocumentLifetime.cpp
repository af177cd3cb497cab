// Construction, destruction and the services of the document, and the release
// of what it took from a file.
#include <cstring>

#include "document/Failure.h"
#include "document/PS30Document.h"

CPS30Document::CPS30Document(const DocumentDialect& dialect) { file.dialect = dialect; }

CPS30Document::~CPS30Document() {
    ReleaseLayers();
    if (handles != nullptr) {
        ReleaseColorTable();  // freed while still locked: the handle service allows it
        handles->Release();
        handles = nullptr;
    }
}

KroResult CPS30Document::AttachServices(IKroHandles* handleService, IKroMemory* memoryService,
                                        IKroHost* hostServices) {
    if (handleService != nullptr) {
        handleService->AddRef();  // before the old one goes: it may be the same service
    }
    if (handles != nullptr) {
        handles->Release();
    }
    handles = handleService;
    memory = memoryService;
    host = hostServices;
    return kKroOk;
}

void CPS30Document::ReleaseLayers() {
    if (layers != nullptr && memory != nullptr) {
        memory->Free(layers);
    }
    layers = nullptr;
    layerCount = 0;
    file.dataStartsNoted = false;
    file.layoutKept = false;
}

void CPS30Document::ReleaseColorTable() {
    if (colorTableHandle != nullptr && handles != nullptr) {
        handles->DisposeHandle(colorTableHandle);
    }
    colorTableHandle = nullptr;
    colorTable = nullptr;
}

KroResult CPS30Document::ReplaceColorTable() {
    HostHandle table(handles);
    if (!table.Allocate(kColorTableBytes)) {
        return ToKroResult(Failure::kNoMemory);
    }
    // Cleared, so that entries a short colour section does not reach hold no
    // stray bytes.
    std::memset(table.Data(), 0, kColorTableBytes);
    ReleaseColorTable();
    colorTable = table.Data();
    colorTableHandle = table.Detach();
    return kKroOk;
}

void CPS30Document::ResetFileState() {
    const DocumentDialect dialect = file.dialect;  // the module's, not the file's
    file = PS30FileDescription{};
    file.dialect = dialect;
    ReleaseColorTable();
    ReleaseLayers();
    currentLayer = kCompositeImage;
}
