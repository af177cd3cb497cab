/*
 * Makes streams over memory, data objects and files, and decides which of them carry injected
 * faults. The three makers share one order: check the arguments, ask CheckCreate whether this
 * creation must fail, then take the faults from NextStreamFaults. Requests refused for their
 * arguments therefore use up neither countdown. The settings are held by shared pointer, so the
 * countdowns run across all sources given the same object.
 */
#include "hostkit/StreamSource.h"

#include <cstring>
#include <new>
#include <string>

#include "host/KroIdentifiers.h"
#include "hostkit/DataObject.h"
#include "hostkit/FormatRegistry.h"
#include "hostkit/Stream.h"

namespace hostkit {
namespace {

constexpr std::size_t kMaxPathBytes = 4096;

}  // namespace

void StreamSettings::SetFaults(StreamFaults faults, std::uint64_t streamNumber) {
    faults_ = faults;
    everyStream_ = streamNumber == 0;
    // With streamNumber 3 the next two streams are made without faults, the third gets them, and
    // the countdown then rests at 0, which means off.
    countdown_ = streamNumber;
}

void StreamSettings::ClearFaults() {
    faults_ = StreamFaults{};
    everyStream_ = false;
    countdown_ = 0;
    failCreateIn_ = 0;
}

void StreamSettings::FailCreateAt(std::uint64_t k, KroResult code) {
    failCreateIn_ = k;
    createCode_ = code;
}

StreamFaults StreamSettings::NextStreamFaults() {
    // Counted before the stream is allocated, so the number includes one whose allocation then
    // fails.
    ++made_;
    if (everyStream_) return faults_;
    if (countdown_ != 0 && --countdown_ == 0) return faults_;
    return StreamFaults{};
}

KroResult StreamSettings::CheckCreate() {
    // The decrement runs only while armed; without the first test, 0 would wrap to a huge count.
    if (failCreateIn_ != 0 && --failCreateIn_ == 0) return createCode_;
    return kKroOk;
}

StreamSource* StreamSource::Create(std::shared_ptr<Accounting> accounting, std::shared_ptr<StreamSettings> settings) {
    return new (std::nothrow) StreamSource(std::move(accounting), std::move(settings));
}

StreamSource::StreamSource(std::shared_ptr<Accounting> accounting, std::shared_ptr<StreamSettings> settings)
    : SelfDeleting(std::move(accounting)), settings_(std::move(settings)) {
    this->accounting().streamSources.Born();
}

StreamSource::~StreamSource() { accounting().streamSources.Died(); }

KroResult KRO_CALL StreamSource::QueryInterface(const KroGuid& iid, void** out) {
    if (!out) return kKroErr_BadArgument;
    if (iid == IID_IKroUnknown || iid == IID_IKroStreamSource) {
        AddRef();
        *out = static_cast<IKroStreamSource*>(this);
        return kKroOk;
    }
    *out = nullptr;
    return kKroErr_NoInterface;
}

KroResult KRO_CALL StreamSource::StreamFromMemory(const void* bytes, std::uint32_t size, IKroStream** stream) {
    if (!stream) return kKroErr_BadArgument;
    *stream = nullptr;
    if (!bytes && size != 0) return kKroErr_BadArgument;
    if (const KroResult code = settings_->CheckCreate(); code != kKroOk) return code;
    const std::span<const std::uint8_t> view(static_cast<const std::uint8_t*>(bytes), size);
    // The null owner means nothing keeps the bytes alive: the stream only views them, so the
    // caller must hold them for as long as it is read.
    Stream* made = Stream::Create(sharedAccounting(), MemoryBacking(view, nullptr), settings_->NextStreamFaults());
    if (!made) return kKroErr_OutOfMemory;
    *stream = made;
    return kKroOk;
}

KroResult KRO_CALL StreamSource::StreamFromData(IKroDataObject* dataObject, KroFormatDescriptor* descriptor,
                                                IKroStream** stream) {
    if (!stream) return kKroErr_BadArgument;
    *stream = nullptr;
    if (!dataObject || !descriptor || descriptor->formatId != kPS30FormatId) return kKroErr_BadArgument;
    // MakeBacking and CountStream are called on the concrete class, so a data object of another
    // implementation is refused.
    auto* ours = dynamic_cast<DataObject*>(dataObject);
    if (!ours) return kKroErr_BadArgument;
    if (const KroResult code = settings_->CheckCreate(); code != kKroOk) return code;
    Stream* made = Stream::Create(sharedAccounting(), ours->MakeBacking(), settings_->NextStreamFaults());
    if (!made) return kKroErr_OutOfMemory;
    // Comes after the null check, so the data object counts only streams that were really made.
    ours->CountStream();
    *stream = made;
    return kKroOk;
}

KroResult KRO_CALL StreamSource::StreamFromItem(const void* item, IKroStream** stream) {
    if (!stream) return kKroErr_BadArgument;
    *stream = nullptr;
    if (!item) return kKroErr_BadArgument;
    const auto* text = static_cast<const char*>(item);
    const std::size_t length = strnlen(text, kMaxPathBytes);
    // strnlen returns the limit when it finds no NUL within 4096 bytes, so the longest accepted
    // path has 4095.
    if (length == kMaxPathBytes) return kKroErr_BadArgument;
    std::string path(text, length);
    // Tested before CheckCreate, so a missing file does not use up an armed failure. The file is
    // mapped only when the stream opens, so that can still fail later.
    if (!FileMapping::FileExists(path)) return kKroErr_ReadFailed;
    if (const KroResult code = settings_->CheckCreate(); code != kKroOk) return code;
    Stream* made = Stream::Create(sharedAccounting(), FileBacking(std::move(path)), settings_->NextStreamFaults());
    if (!made) return kKroErr_OutOfMemory;
    *stream = made;
    return kKroOk;
}

}  // namespace hostkit
