#include "bench/ModuleSession.h"

#include "host/KroIdentifiers.h"
#include "hostkit/Module.h"

namespace bench {
namespace {

// The module stays loaded for the whole run: loading it per benchmark would
// time the dynamic loader.
std::shared_ptr<hostkit::Module> LoadedModule(std::string& error) {
    static std::string loadError;
    static const std::shared_ptr<hostkit::Module> module = hostkit::Module::Load(PS30_MODULE_PATH, loadError);
    if (!module) error = "cannot load the module: " + loadError;
    return module;
}

}  // namespace

ModuleSession::ModuleSession() {
    const std::shared_ptr<hostkit::Module> module = LoadedModule(error_);
    if (!module) return;
    environment_ = std::make_unique<hostkit::Environment>(module);
    if (!environment_->classObject()) {
        error_ = "the module refused its class form";
        return;
    }
    if (module->CreateInterface(environment_->classObject(), IID_IKroReader, reader_.OutVoid()) != kKroOk ||
        !reader_) {
        error_ = "the module made no reader";
        return;
    }
    if (reader_->GetUnderstoodReceptor(0, &receptorId_) != kKroOk) error_ = "the reader names no receptor kind";
}

ModuleSession::~ModuleSession() { reader_.Reset(); }

KroResult ModuleSession::Attach(std::span<const std::uint8_t> document) {
    hostkit::KroPtr<hostkit::MemoryDataObject> data = environment_->DataReferencing(document);
    return reader_->SetDataObject(data.Get());
}

KroResult ModuleSession::Select(std::int32_t layer) {
    if (layer == kCompositeImage) return reader_->SelectLayer(nullptr);
    hostkit::KroPtr<IKroPropertyList> list;
    const KroResult got = reader_->GetLayerProperties(layer, 0, list.Out());
    if (got != kKroOk) return got;
    return reader_->SelectLayer(list.Get());
}

KroResult ModuleSession::Transfer(IKroPixelReceptor& receptor) { return reader_->TransferPixels(&receptor, receptorId_); }

KroResult ModuleSession::ListLayers(std::int32_t* count) {
    KroResult result = reader_->CountLayers(count);
    for (std::int32_t i = 0; result == kKroOk && i < *count; ++i) {
        hostkit::KroPtr<IKroPropertyList> list;
        result = reader_->GetLayerProperties(i, 0, list.Out());
    }
    return result;
}

}  // namespace bench
