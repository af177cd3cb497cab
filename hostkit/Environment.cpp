/*
 * Builds a host around an optional module, makes data objects for it to read, and afterwards tells
 * what was not given back. The constructor makes the memory and handle services, then the host
 * over them, then a class object whose form comes from the module or from a built-in default. Data
 * objects share one set of counts with the host, and LeakReport reads those counts together with
 * each service's own.
 */
#include "hostkit/Environment.h"

#include <sstream>

namespace hostkit {
namespace {

// The instance size a module of this kind asks for; used when there is no module.
constexpr std::uint32_t kDefaultInstanceSize = 24;

// A negative count is printed too, since more deaths than births is as much an error as a leak.
void Live(std::ostringstream& report, const char* what, const LiveCount& count) {
    if (count.live != 0) report << what << ": " << count.live << " live\n";
}

template <class Service>
void References(std::ostringstream& report, const char* what, const Service& service) {
    // The two checks are independent, because a release at the baseline is counted but lowers
    // nothing. A Release followed by an unreturned AddRef gives one surplus reference and one
    // over-release, so both lines appear.
    if (service.SurplusReferences() != 0) {
        report << what << ": " << service.SurplusReferences() << " references not given back\n";
    }
    if (service.OverReleases() != 0) report << what << ": released " << service.OverReleases() << " times too often\n";
}

}  // namespace

Environment::Environment() : Environment(nullptr) {}

Environment::Environment(std::shared_ptr<Module> module)
    : module_(std::move(module)),
      memory_(std::make_unique<Memory>()),
      handles_(std::make_unique<Handles>()),
      host_(std::make_unique<Host>(*memory_, *handles_, accounting_)) {
    ClassFormRecord form{kKroOk, kDefaultInstanceSize, nullptr, nullptr};
    if (module_) form = module_->ClassForm(nullptr);
    classFormResult_ = form.result;
    // When the module refuses the form, classObject_ stays null and classFormResult_ keeps the
    // reason; LeakReport tests for that null.
    if (form.result == kKroOk) classObject_ = std::make_unique<ClassObject>(*host_, *memory_, form, module_.get());
}

// Tears down in reverse order of construction, as the class object refers to the host and memory,
// and the host to both services.
Environment::~Environment() {
    classObject_.reset();  // runs the module's class destructor while the module is loaded
    host_.reset();
    handles_.reset();
    memory_.reset();
}

KroPtr<MemoryDataObject> Environment::DataFromBytes(std::vector<std::uint8_t> bytes) {
    return MemoryDataObject::Own(accounting_, std::move(bytes));
}

KroPtr<MemoryDataObject> Environment::DataReferencing(std::span<const std::uint8_t> bytes) {
    return MemoryDataObject::Reference(accounting_, bytes);
}

KroPtr<FileDataObject> Environment::DataFromFile(std::string path) {
    return FileDataObject::Create(accounting_, std::move(path));
}

// An empty string means that nothing was found outstanding. Data objects still held by the caller
// count as live, so release them first.
std::string Environment::LeakReport() const {
    std::ostringstream report;
    if (memory_->LiveBlocks() != 0) {
        report << "memory: " << memory_->LiveBlocks() << " live blocks (" << memory_->LiveBytes() << " bytes)\n";
    }
    if (memory_->Misuse() != 0) report << "memory: " << memory_->Misuse() << " frees of unknown blocks\n";
    if (handles_->LiveHandles() != 0) {
        report << "handles: " << handles_->LiveHandles() << " live handles, " << handles_->LockedHandles()
               << " locked (" << handles_->LiveBytes() << " bytes)\n";
    }
    if (handles_->Misuse() != 0) report << "handles: " << handles_->Misuse() << " calls with bad handles\n";

    const Accounting& counts = *accounting_;
    Live(report, "property lists", counts.propertyLists);
    Live(report, "property-list factories", counts.propertyListFactories);
    Live(report, "registries", counts.registries);
    Live(report, "data objects", counts.dataObjects);
    Live(report, "streams", counts.streams);
    Live(report, "stream sources", counts.streamSources);
    Live(report, "format registries", counts.formatRegistries);
    if (counts.openStreams != 0) report << "streams: " << counts.openStreams << " open\n";
    if (counts.misuse != 0) report << "counted objects: released " << counts.misuse << " times too often\n";

    References(report, "memory service", *memory_);
    References(report, "handle service", *handles_);
    References(report, "host", *host_);
    if (classObject_) References(report, "class object", *classObject_);
    // The first call fetches the module's export, the second runs it.
    if (module_ && module_->CanUnloadNow()() != kKroOk) report << "module: interface objects still alive\n";
    return report.str();
}

void Environment::RestartPeakBytes() {
    memory_->RestartPeak();
    handles_->RestartPeak();
}

// The two peaks may fall at different moments, so the sum can exceed what was ever held at once:
// 10 bytes in one, freed before 5 in the other, gives 15.
std::uint64_t Environment::PeakBytes() const { return memory_->PeakBytes() + handles_->PeakBytes(); }

void Environment::ReleaseSpareMemory() {
    memory_->ReleaseSpare();
    handles_->ReleaseSpare();
}

}  // namespace hostkit
