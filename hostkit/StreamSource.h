// The stream source (IKroStreamSource): streams over host data objects, over
// bytes in memory, and over stored items (an item is a NUL-ended UTF-8 path).
#pragma once

#include <cstdint>
#include <memory>

#include "host/KroInterfaces.h"
#include "hostkit/Counted.h"
#include "hostkit/StreamFaults.h"

namespace hostkit {

// Settings every stream source of one host shares: faults given to the streams
// they make, and failure of stream creation itself.
class StreamSettings {
public:
    // Streams made from now get these faults: only the n-th (1-based), or every one for 0.
    void SetFaults(StreamFaults faults, std::uint64_t streamNumber = 0);
    void ClearFaults();
    // The k-th stream creation from now (StreamFromData, ...FromItem, ...FromMemory) fails.
    void FailCreateAt(std::uint64_t k, KroResult code = kKroErr_ReadFailed);
    std::int64_t StreamsMade() const { return made_; }

    // Faults for the stream about to be made; counts it.
    StreamFaults NextStreamFaults();
    // Called once per creation: the code to fail it with, or 0.
    KroResult CheckCreate();

private:
    StreamFaults faults_;
    bool everyStream_ = false;
    std::uint64_t countdown_ = 0;
    std::uint64_t failCreateIn_ = 0;
    KroResult createCode_ = kKroErr_ReadFailed;
    std::int64_t made_ = 0;
};

class StreamSource final : public SelfDeleting<IKroStreamSource> {
public:
    static StreamSource* Create(std::shared_ptr<Accounting> accounting, std::shared_ptr<StreamSettings> settings);

    KroResult KRO_CALL QueryInterface(const KroGuid& iid, void** out) override;
    KroResult KRO_CALL StreamFromMemory(const void* bytes, std::uint32_t size, IKroStream** stream) override;
    // The data object must be one of hostkit's and the descriptor's formatId the Photoshop 3.0 format's.
    KroResult KRO_CALL StreamFromData(IKroDataObject* dataObject, KroFormatDescriptor* descriptor,
                                      IKroStream** stream) override;
    // item: a NUL-ended path of an existing file.
    KroResult KRO_CALL StreamFromItem(const void* item, IKroStream** stream) override;

private:
    StreamSource(std::shared_ptr<Accounting> accounting, std::shared_ptr<StreamSettings> settings);
    ~StreamSource() override;

    std::shared_ptr<StreamSettings> settings_;
};

}  // namespace hostkit
