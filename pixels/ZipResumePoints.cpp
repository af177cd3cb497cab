#include "pixels/ZipResumePoints.h"

#include <algorithm>
#include <cstring>

#include "pixels/ZlibHostMemory.h"

namespace {

constexpr std::size_t kInputBytes = 64 * 1024;
constexpr std::size_t kScratchBytes = 64 * 1024;
constexpr std::size_t kWindowBytes = 32 * 1024;
// What Z_BLOCK leaves in data_type: the unused bits of the last byte taken,
// and that inflate stopped just after a block's end.
constexpr int kUnusedBitsMask = 7;
constexpr int kInLastBlock = 64;
constexpr int kAtBlockEnd = 128;

// The latest block boundary passed: its place in the input and the output,
// the bits of its byte not yet used and the window behind it.
struct Boundary {
    std::uint64_t offset = 2;  // just after the zlib header
    int bits = 0;
    std::uint8_t bitValue = 0;
    std::uint64_t output = 0;
    std::size_t windowBytes = 0;
};

class ResumeWalk {
public:
    ResumeWalk(ByteSource& source, std::uint64_t length, IKroHandles* handles)
        : source_(source), left_(length), handles_(handles), input_(handles), scratch_(handles), window_(handles) {}
    ~ResumeWalk() {
        if (open_) inflateEnd(&z_);
    }
    ResumeWalk(const ResumeWalk&) = delete;
    ResumeWalk& operator=(const ResumeWalk&) = delete;

    ZipResult Walk(std::uint64_t channelBytes, std::int32_t channelCount, ChannelResume* resumes);

private:
    ZipResult Open();
    bool Refill();
    bool ReadHeader();
    void NoteBoundary();
    bool GiveResume(const Boundary& at, std::uint64_t channelStart, ChannelResume& resume) const;

    ByteSource& source_;
    std::uint64_t left_;
    IKroHandles* handles_;
    HostHandle input_;
    HostHandle scratch_;
    HostHandle window_;  // the window at `boundary_`
    z_stream z_{};
    bool open_ = false;
    std::uint64_t taken_ = 0;      // bytes of the stream handed to zlib (the header's included)
    std::uint64_t output_ = 0;     // bytes inflated
    std::uint8_t lastByte_ = 0;    // the last byte of the input before the current one
    Boundary boundary_;
};

ZipResult ResumeWalk::Open() {
    UseHandlesForZlib(z_, handles_);
    const int opened = inflateInit2(&z_, -MAX_WBITS);
    if (opened != Z_OK) return ZipResult::OutOfMemory;
    open_ = true;
    const auto inputBytes = static_cast<std::size_t>(std::min<std::uint64_t>(kInputBytes, std::max<std::uint64_t>(left_, 1)));
    return input_.Allocate(inputBytes) && scratch_.Allocate(kScratchBytes) && window_.Allocate(kWindowBytes)
               ? ZipResult::Ok
               : ZipResult::OutOfMemory;
}

bool ResumeWalk::Refill() {
    if (z_.next_in != nullptr && z_.next_in != input_.Data()) lastByte_ = z_.next_in[-1];
    const auto ask = static_cast<std::size_t>(std::min<std::uint64_t>(kInputBytes, left_));
    if (ask == 0) return false;
    const ByteSource::Result read = source_.Read(input_.Data(), ask);
    if (read.status != ByteSource::Status::Ok || read.count == 0 || read.count > ask) return false;
    left_ -= read.count;
    z_.next_in = input_.Data();
    z_.avail_in = static_cast<uInt>(read.count);
    return true;
}

bool ResumeWalk::ReadHeader() {
    std::uint8_t header[2];
    for (std::uint8_t& byte : header) {
        if (z_.avail_in == 0 && !Refill()) return false;
        byte = *z_.next_in++;
        --z_.avail_in;
    }
    taken_ = 2;
    return IsRowStreamHeader(header[0], header[1]);
}

// The window of every boundary is kept until the next one replaces it.
void ResumeWalk::NoteBoundary() {
    const int unused = z_.data_type & kUnusedBitsMask;
    const std::uint8_t last = z_.next_in != input_.Data() ? z_.next_in[-1] : lastByte_;
    boundary_.offset = taken_;
    boundary_.bits = unused;
    boundary_.bitValue = static_cast<std::uint8_t>(unused ? last >> (8 - unused) : 0);
    boundary_.output = output_;
    uInt windowBytes = 0;
    inflateGetDictionary(&z_, window_.Data(), &windowBytes);
    boundary_.windowBytes = windowBytes;
}

bool ResumeWalk::GiveResume(const Boundary& at, std::uint64_t channelStart, ChannelResume& resume) const {
    if (!resume.window.Allocate(std::max<std::size_t>(at.windowBytes, 1))) return false;
    std::memcpy(resume.window.Data(), window_.Data(), at.windowBytes);
    resume.reached = true;
    resume.offset = at.offset;
    resume.point.bits = at.bits;
    resume.point.bitValue = at.bitValue;
    resume.point.window = resume.window.Data();
    resume.point.windowBytes = at.windowBytes;
    resume.point.discardBytes = channelStart - at.output;
    return true;
}

ZipResult ResumeWalk::Walk(std::uint64_t channelBytes, std::int32_t channelCount, ChannelResume* resumes) {
    if (channelCount < 2) return ZipResult::Ok;
    if (const ZipResult opened = Open(); opened != ZipResult::Ok) return opened;
    if (!ReadHeader()) return ZipResult::Ok;  // every channel after the first unreached
    std::int32_t next = 1;
    while (next < channelCount) {
        const std::uint64_t start = channelBytes * static_cast<std::uint64_t>(next);
        if (output_ == start) {
            // The channel starts here: from the latest boundary, which lies
            // at or before its first byte.
            if (!GiveResume(boundary_, start, resumes[next])) return ZipResult::OutOfMemory;
            ++next;
            continue;
        }
        const uInt inBefore = z_.avail_in;
        z_.next_out = scratch_.Data();
        z_.avail_out = static_cast<uInt>(std::min<std::uint64_t>(kScratchBytes, start - output_));
        const uInt room = z_.avail_out;
        const int result = inflate(&z_, Z_BLOCK);
        taken_ += inBefore - z_.avail_in;
        output_ += room - z_.avail_out;
        if (result == Z_MEM_ERROR) return ZipResult::OutOfMemory;
        if (result != Z_OK && result != Z_BUF_ERROR) return ZipResult::Ok;  // ended or damaged: the rest unreached
        // The end of the last block is the stream's end, where nothing resumes.
        if ((z_.data_type & kAtBlockEnd) != 0 && (z_.data_type & kInLastBlock) != 0) return ZipResult::Ok;
        if ((z_.data_type & kAtBlockEnd) != 0) NoteBoundary();
        // Only when zlib can do nothing more with what it holds is more input read.
        const bool progress = z_.avail_in != inBefore || z_.avail_out != room;
        if (!progress && (z_.avail_in != 0 || !Refill())) return ZipResult::Ok;
    }
    return ZipResult::Ok;
}

}  // namespace

ZipResult FindChannelResumes(ByteSource& source, std::uint64_t length, std::uint64_t channelBytes,
                             std::int32_t channelCount, IKroHandles* handles, ChannelResume* resumes) {
    ResumeWalk walk(source, length, handles);
    return walk.Walk(channelBytes, channelCount, resumes);
}
