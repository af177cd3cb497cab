// CPS30Agent_IKroReader: the object through which the host reads one
// Photoshop 3.0 document. It carries the decoder state and the output format
// of the selected image; the file's bytes come only through a DocumentStream
// that each operation opens for itself and closes before it returns, so that
// operations on other readers, nested or on other threads, never share it.
#pragma once

#include "document/DocumentDialect.h"
#include "document/PS30Document.h"
#include "host/KroAgentInterfaces.h"
#include "host/KroCompositeRendering.h"
#include "host/KroPtr.h"
#include "host/KroReaderDiagnostics.h"
#include "objects/AgentObject.h"

class CPS30Agent_IKroReader final : public CPS30AgentObject<IKroReader, CPS30Agent_IKroReader> {
public:
    // Its documents are read in dialect.
    CPS30Agent_IKroReader(IKroClassObject* classObject, const DocumentDialect& dialect) noexcept;
    // Teardown: the members give back the data object, the handle service and
    // the selector, then the document gives back what it holds.
    ~CPS30Agent_IKroReader() = default;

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

    // The reader's own optional interfaces, asked by our tool only:
    // IID_IKroReaderDiagnostics and IID_IKroCompositeRendering.
    bool AnswerOwnInterface(const KroGuid& iid, void** out) noexcept {
        return AnswerDiagnostics(iid, out) || AnswerRendering(iid, out);
    }

private:
    // The diagnostics interface: a part of the reader, counted with it.
    class DiagnosticsInterface final : public IKroReaderDiagnostics {
    public:
        explicit DiagnosticsInterface(CPS30Agent_IKroReader& reader) noexcept : reader_(reader) {}
        KroResult KRO_CALL QueryInterface(const KroGuid& iid, void** out) noexcept override {
            return reader_.QueryInterface(iid, out);
        }
        KroCount KRO_CALL AddRef() noexcept override { return reader_.AddRef(); }
        KroCount KRO_CALL Release() noexcept override { return reader_.Release(); }
        KroResult KRO_CALL GetDiagnosis(KroDiagnosis* diagnosis, std::int32_t measureStream) noexcept override;
        KroResult KRO_CALL GetDocumentTraits(KroDocumentTraits* traits, std::int32_t survey) noexcept override;
        KroResult KRO_CALL CheckImageData(std::int32_t image, KroDiagnosis* diagnosis) noexcept override;
        KroResult KRO_CALL GetColorProfile(std::uint8_t* bytes, std::uint32_t capacity,
                                           std::uint32_t* length) noexcept override;

    private:
        CPS30Agent_IKroReader& reader_;
    };

    // The rendering interface: a part of the reader, counted with it.
    class RenderingInterface final : public IKroCompositeRendering {
    public:
        explicit RenderingInterface(CPS30Agent_IKroReader& reader) noexcept : reader_(reader) {}
        KroResult KRO_CALL QueryInterface(const KroGuid& iid, void** out) noexcept override {
            return reader_.QueryInterface(iid, out);
        }
        KroCount KRO_CALL AddRef() noexcept override { return reader_.AddRef(); }
        KroCount KRO_CALL Release() noexcept override { return reader_.Release(); }
        KroResult KRO_CALL TransferRendered(IKroPixelReceptor* receptor, const KroGuid& receptorId,
                                            const std::uint8_t* hiddenLayers, std::int32_t hiddenCount,
                                            KroRenderReport* report) noexcept override;
        KroResult KRO_CALL GetRenderReport(KroRenderReport* report) noexcept override;
        KroResult KRO_CALL GetUndrawnNames(KroRenderNames* names) noexcept override;

    private:
        CPS30Agent_IKroReader& reader_;
    };

    bool AnswerDiagnostics(const KroGuid& iid, void** out) noexcept;
    bool AnswerRendering(const KroGuid& iid, void** out) noexcept;

    // Each operation that reads the document starts a new diagnosis and
    // keeps its result for it.
    void BeginOperation() noexcept { document_.diagnostics.BeginOperation(); }
    KroResult EndOperation(KroResult result) noexcept {
        lastResult_ = result;
        return result;
    }
    // The diagnosis of the last operation with a truncation placed at the
    // first part that runs past the stream's end, measured on a stream of its own.
    Diagnosis PlacedTruncation(const Diagnosis& failure) noexcept;

    IKroHost* Host() const { return ClassObject()->GetHost(); }
    IKroMemory* Memory() const { return ClassObject()->GetMemory(); }

    // Places an opened stream on the attached data object, asked for in the
    // Photoshop 3.0 data format, into stream. A stream that was placed stays
    // there also when its Open failed; stream closes and releases it.
    KroResult OpenDocumentStream(DocumentStream& stream) noexcept;
    KroResult ObtainHandleService() noexcept;
    // The parse on the open stream, then the composite image's format.
    KroResult ParseAndDescribe(DocumentStream& stream) noexcept;
    // A transfer's parse and selection: on the attach's kept layout where the
    // stream still matches it, else the whole parse.
    KroResult ParseAndSelect(DocumentStream& stream) noexcept;
    // The steps of a transfer that run on the open stream, up to End.
    KroResult DecodeAndDeliver(DocumentStream& stream, IKroPixelReceptor* receptor, HostHandle& buffer) noexcept;
    // Whether the selected image is a placeholder composite the module
    // delivers rendered from the layers instead.
    bool RendersSelectedComposite() const noexcept;
    // The composite rendered from the layers (the composite selected and
    // described on the open stream): offered, chosen, delivered band by band
    // through a row of buffer, ended. hidden: per layer, nonzero leaves it out.
    KroResult DeliverRendered(DocumentStream& stream, IKroPixelReceptor* receptor, HostHandle& buffer,
                              const std::uint8_t* hidden, std::int32_t hiddenCount) noexcept;
    void PlaceImageFailure(KroResult result) noexcept;

    // Destroyed in reverse order: data object, handle service, selector, document.
    CPS30Document document_;
    KroPtr<IKroPropertyList> selector_;  // null selects the composite image
    KroPtr<IKroHandles> handleService_;  // kept from the first attach to teardown
    KroPtr<IKroDataObject> dataObject_;
    KroPixelFormat pixelFormat_{};
    KroPixelTypeList candidates_{};
    KroPixelTypeCount typeCount_ = 0;
    KroResult lastResult_ = kKroOk;
    KroRenderReport renderReport_{};  // of the last transfer
    KroRenderNames renderNames_{};    // of the last transfer: what its renderer did not draw, by name
    DiagnosticsInterface diagnostics_{*this};
    RenderingInterface rendering_{*this};
};
