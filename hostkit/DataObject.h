// Data objects (IKroDataObject): what a host hands a reader, only counted and
// given to a stream source, which makes streams over their bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/KroInterfaces.h"
#include "hostkit/Counted.h"
#include "hostkit/KroPtr.h"
#include "hostkit/Stream.h"

namespace hostkit {

class DataObject : public SelfDeleting<IKroDataObject> {
public:
    KroResult KRO_CALL QueryInterface(const KroGuid& iid, void** out) override;
    // The backing of a new stream over this object's bytes.
    virtual std::unique_ptr<StreamBacking> MakeBacking() const = 0;
    std::int64_t StreamsMade() const { return streamsMade_; }
    void CountStream() { ++streamsMade_; }

protected:
    explicit DataObject(std::shared_ptr<Accounting> accounting);
    ~DataObject() override;

private:
    std::int64_t streamsMade_ = 0;
};

// Bytes in memory, owned (a copy) or referenced (the caller keeps them alive).
class MemoryDataObject final : public DataObject {
public:
    static KroPtr<MemoryDataObject> Own(std::shared_ptr<Accounting> accounting, std::vector<std::uint8_t> bytes);
    static KroPtr<MemoryDataObject> Reference(std::shared_ptr<Accounting> accounting,
                                              std::span<const std::uint8_t> bytes);
    std::unique_ptr<StreamBacking> MakeBacking() const override;
    std::span<const std::uint8_t> Bytes() const { return bytes_; }

private:
    MemoryDataObject(std::shared_ptr<Accounting> accounting, std::shared_ptr<const std::vector<std::uint8_t>> owned,
                     std::span<const std::uint8_t> bytes);

    std::shared_ptr<const std::vector<std::uint8_t>> owned_;
    std::span<const std::uint8_t> bytes_;
};

// A file named by its path; each stream maps the file when opened.
class FileDataObject final : public DataObject {
public:
    static KroPtr<FileDataObject> Create(std::shared_ptr<Accounting> accounting, std::string path);
    std::unique_ptr<StreamBacking> MakeBacking() const override;
    const std::string& Path() const { return path_; }

private:
    FileDataObject(std::shared_ptr<Accounting> accounting, std::string path);

    std::string path_;
};

}  // namespace hostkit
