/*
 * Drives a module's reader through the calls of an import, so that benchmarks can time them
 * singly. The constructor gets the shared module, builds an environment on it, then asks for a
 * reader and its receptor kind, stopping at the first failure with the reason in error_. Attach,
 * Select, Transfer and ListLayers rely on that reader, so check Ok() before calling them.
 */
#include "bench/ModuleSession.h"

#include "host/KroIdentifiers.h"
#include "hostkit/Module.h"

namespace bench {
namespace {

// The module stays loaded for the whole run: loading it per benchmark would
// time the dynamic loader.
std::shared_ptr<hostkit::Module> LoadedModule(ModuleSession::Module which, std::string& error) {
    // Declared before modules, whose initializers write into it. The first call loads both
    // modules, whichever is wanted, and a failed load is kept, not tried again.
    static std::string loadError[2];
    static const std::shared_ptr<hostkit::Module> modules[2] = {hostkit::Module::Load(PS30_MODULE_PATH, loadError[0]),
                                                                hostkit::Module::Load(PSD_MODULE_PATH, loadError[1])};
    const auto k = static_cast<std::size_t>(which);
    if (!modules[k]) error = "cannot load the module: " + loadError[k];
    return modules[k];
}

}  // namespace

ModuleSession::ModuleSession(Module which) {
    const std::shared_ptr<hostkit::Module> module = LoadedModule(which, error_);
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

// The reader is released while the environment it was made with still exists.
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
    // Stops at the first failure and returns its result; if CountLayers fails, *count is not read.
    for (std::int32_t i = 0; result == kKroOk && i < *count; ++i) {
        hostkit::KroPtr<IKroPropertyList> list;
        result = reader_->GetLayerProperties(i, 0, list.Out());
    }
    return result;
}

}  // namespace bench
