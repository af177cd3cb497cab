/*
 * Wraps bytes or a file path in a reference-counted object that can produce a stream backing on
 * demand. The factory functions create the object with its first reference and put that into a
 * KroPtr; the last Release deletes it. Construction and destruction keep the shared live count in
 * step.
 */
#include "hostkit/DataObject.h"

#include "host/KroIdentifiers.h"

namespace hostkit {

DataObject::DataObject(std::shared_ptr<Accounting> accounting) : SelfDeleting(std::move(accounting)) {
    // The parameter hides the method of the same name and has been moved from, so this-> is needed
    // to reach the base's copy.
    this->accounting().dataObjects.Born();
}

DataObject::~DataObject() { accounting().dataObjects.Died(); }

KroResult KRO_CALL DataObject::QueryInterface(const KroGuid& iid, void** out) {
    if (!out) return kKroErr_BadArgument;
    if (iid == IID_IKroUnknown || iid == IID_IKroDataObject) {
        AddRef();
        *out = static_cast<IKroDataObject*>(this);
        return kKroOk;
    }
    *out = nullptr;
    return kKroErr_NoInterface;
}

MemoryDataObject::MemoryDataObject(std::shared_ptr<Accounting> accounting,
                                   std::shared_ptr<const std::vector<std::uint8_t>> owned,
                                   std::span<const std::uint8_t> bytes)
    : DataObject(std::move(accounting)), owned_(std::move(owned)), bytes_(bytes) {}

KroPtr<MemoryDataObject> MemoryDataObject::Own(std::shared_ptr<Accounting> accounting,
                                               std::vector<std::uint8_t> bytes) {
    auto owned = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    // The view is taken before the shared pointer is moved away. Moving the pointer leaves the
    // vector where it is, so the span stays valid.
    const std::span<const std::uint8_t> view(*owned);
    return KroPtr<MemoryDataObject>::Adopt(new MemoryDataObject(std::move(accounting), std::move(owned), view));
}

KroPtr<MemoryDataObject> MemoryDataObject::Reference(std::shared_ptr<Accounting> accounting,
                                                     std::span<const std::uint8_t> bytes) {
    // With a null owner nothing here prolongs the life of the bytes.
    return KroPtr<MemoryDataObject>::Adopt(new MemoryDataObject(std::move(accounting), nullptr, bytes));
}

// The owner goes along with the view; it is null for referenced bytes.
std::unique_ptr<StreamBacking> MemoryDataObject::MakeBacking() const { return MemoryBacking(bytes_, owned_); }

FileDataObject::FileDataObject(std::shared_ptr<Accounting> accounting, std::string path)
    : DataObject(std::move(accounting)), path_(std::move(path)) {}

KroPtr<FileDataObject> FileDataObject::Create(std::shared_ptr<Accounting> accounting, std::string path) {
    return KroPtr<FileDataObject>::Adopt(new FileDataObject(std::move(accounting), std::move(path)));
}

std::unique_ptr<StreamBacking> FileDataObject::MakeBacking() const { return FileBacking(path_); }

}  // namespace hostkit
