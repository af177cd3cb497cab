#include "pixels/ZipChannelStreams.h"

#include <algorithm>
#include <new>
#include <utility>

#include "pixels/ZipResumePoints.h"
#include "pixels/ZipRows.h"
#include "pixels/ZipStreamBytes.h"

namespace {

// One channel's rows: from the stream's start (the first channel) or resumed
// at its boundary, with the window it resumes from kept for its life (a
// damage ISA-L reports has zlib inflate again from there).
class ResumedChannelRows final : public StreamedRows {
public:
    ResumedChannelRows(const StreamedChannel& shared, const ZipChannelShape& shape, InflaterBackend backend,
                       ChannelResume* resume)
        : bytes_(*shared.stream, shared.position + (resume ? resume->offset : 0)),
          window_(shared.handles),
          inflater_(bytes_, shared.length - (resume ? resume->offset : 0), shape, ZipWork{shared.handles, backend}) {
        if (!resume) return;
        window_ = std::move(resume->window);  // the point's window stays where it is
        inflater_.ResumeAt(resume->point);
    }

    KroResult NextRow(std::uint8_t* row) override { return ZipResultToKro(inflater_.ReadRow(row)); }

private:
    StreamBytes bytes_;
    HostHandle window_;
    ZipRowInflater inflater_;
};

// A channel the stream never reached.
class UnreachedChannelRows final : public StreamedRows {
public:
    KroResult NextRow(std::uint8_t*) override { return kKroErr_ReadFailed; }
};

// The channels' resume points, in a host block of their own.
class ResumeTable {
public:
    explicit ResumeTable(IKroHandles* handles) : handles_(handles), block_(handles) {}
    ~ResumeTable() {
        for (std::int32_t k = 0; k < count_; ++k) At(k).~ChannelResume();
    }
    ResumeTable(const ResumeTable&) = delete;
    ResumeTable& operator=(const ResumeTable&) = delete;

    bool Make(std::int32_t count) {
        if (!block_.Allocate(static_cast<std::uint64_t>(count) * sizeof(ChannelResume))) return false;
        for (; count_ < count; ++count_) new (&At(count_)) ChannelResume(handles_);
        return true;
    }
    ChannelResume& At(std::int32_t k) const { return reinterpret_cast<ChannelResume*>(block_.Data())[k]; }
    ChannelResume* Data() const { return &At(0); }

private:
    IKroHandles* handles_;
    HostHandle block_;
    std::int32_t count_ = 0;
};

}  // namespace

KroResult OpenZipChannelStreams(const StreamedChannel& shared, bool predicted, std::int32_t channelCount,
                                std::int64_t rowsPerChannel, std::unique_ptr<StreamedRows>* readers,
                                InflaterBackend backend) {
    if (channelCount <= 0) return kKroOk;
    ZipChannelShape shape{shared.width, shared.depth, std::max<std::int64_t>(rowsPerChannel, 0), predicted};
    const std::uint64_t channelBytes = ZipPackedRowBytes(shape) * static_cast<std::uint64_t>(shape.rows);

    ResumeTable resumes(shared.handles);
    if (!resumes.Make(channelCount)) return kKroErr_OutOfMemory;
    // Rows of nothing, or prediction where there is none, need no walk:
    // each reader answers for itself.
    const bool walk = channelBytes > 0 && !(predicted && shape.depth == 1);
    if (walk && shared.stream) {
        StreamBytes bytes(*shared.stream, shared.position);
        const ZipResult found =
            FindChannelResumes(bytes, shared.length, channelBytes, channelCount, shared.handles, resumes.Data());
        if (found != ZipResult::Ok) return ZipResultToKro(found);
    }
    for (std::int32_t k = 0; k < channelCount; ++k) {
        ChannelResume& resume = resumes.At(k);
        if (!shared.stream || (k > 0 && walk && !resume.reached)) readers[k].reset(new (std::nothrow) UnreachedChannelRows);
        else readers[k].reset(new (std::nothrow) ResumedChannelRows(shared, shape, backend, k > 0 && walk ? &resume : nullptr));
        if (!readers[k]) return kKroErr_OutOfMemory;
    }
    return kKroOk;
}
