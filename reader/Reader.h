// CPS30Agent_IKroReader: the object through which the host reads one
// Photoshop 3.0 document. It carries the decoder state and the output format
// of the selected image; the file's bytes come only through a stream that each
// operation opens for itself and closes before it returns.
#pragma once

#include "document/PS30Document.h"
#include "frame/AgentObject.h"
#include "host/KroAgentInterfaces.h"

class CPS30Agent_IKroReader final : public CPS30AgentObject<IKroReader, CPS30Agent_IKroReader> {
public:
    explicit CPS30Agent_IKroReader(IKroClassObject* classObject) noexcept;
    // Teardown: gives back the data object, the handle service and the selector,
    // then the document gives back what it holds.
    ~CPS30Agent_IKroReader();

    KroResult KRO_CALL CountUnderstoodReceptors(std::int32_t* count) noexcept override;
    KroResult KRO_CALL GetUnderstoodReceptor(std::int32_t index, KroGuid* identifier) noexcept override;
    KroResult KRO_CALL SetDataObject(IKroDataObject* dataObject) noexcept override;
    KroResult KRO_CALL IgnoreValue(std::intptr_t value) noexcept override;
    KroResult KRO_CALL GetOptions(IKroPropertyList** list) noexcept override;
    KroResult KRO_CALL GetGuideOptions(IKroPropertyList** list) noexcept override;
    KroResult KRO_CALL RefuseRequest(std::intptr_t value, void** out) noexcept override;
    KroResult KRO_CALL ProbeFile(const void* item, std::intptr_t ignored) noexcept override;
    KroResult KRO_CALL CountLayers(std::int32_t* count) noexcept override;
    KroResult KRO_CALL GetLayerProperties(std::int32_t index, std::intptr_t ignored,
                                          IKroPropertyList** list) noexcept override;
    KroResult KRO_CALL SelectLayer(IKroPropertyList* selector) noexcept override;
    KroResult KRO_CALL TransferPixels(IKroPixelReceptor* receptor, const KroGuid& receptorId) noexcept override;

private:
    IKroHost* Host() const { return ClassObject()->GetHost(); }
    IKroMemory* Memory() const { return ClassObject()->GetMemory(); }

    // Places an opened stream on the attached data object, asked for in the
    // Photoshop 3.0 data format, into *stream. A stream that was placed stays
    // there also when its Open failed: the caller closes and releases it.
    KroResult OpenDocumentStream(IKroStream** stream) noexcept;
    KroResult ObtainHandleService() noexcept;
    // The steps of a transfer that run on the open stream, up to End.
    KroResult DecodeAndDeliver(IKroPixelReceptor* receptor, KroHandle* buffer) noexcept;
    KroResult DeliverRows(IKroPixelReceptor* receptor, KroHandle buffer) noexcept;

    IKroDataObject* dataObject_ = nullptr;  // counted
    CPS30Document document_;
    IKroHandles* handleService_ = nullptr;  // counted; kept from the first attach to teardown
    IKroPropertyList* selector_ = nullptr;  // counted; null selects the composite image
    KroPixelFormat pixelFormat_{};
    KroPixelTypeList candidates_{};
    KroPixelTypeCount typeCount_ = 0;
};
