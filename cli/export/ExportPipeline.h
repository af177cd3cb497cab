// Where the export hands each image whose rows are all in: to be finished
// (written and closed) and reported on. The export's pipeline finishes images
// on a thread of its own while the next ones decode, compressing PNG bands on
// its workshop's threads (EncodeQueue); the serial one, for builds without
// threads, at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace psd30 {

class BandWorkshop;

class ExportPipeline {
public:
    virtual ~ExportPipeline() = default;
    // What PNG writers compress their bands with, on threads, if anything.
    virtual BandWorkshop* workshop() { return nullptr; }
    // Whether images may be handed over from several threads at once (each in
    // its turn): the reports then run on the caller's thread, from Poll and Drain.
    virtual bool TakesImagesFromThreads() const { return false; }
    // An image of about `bytes` is about to be decoded (a pipeline may make
    // memory for its rows ready meanwhile).
    virtual void PrepareForImage(std::uint64_t /*bytes*/) {}
    // Hands over an image whose rows are all in (and may wait while too many
    // wait to be finished): finish writes it and returns the failure in words
    // (empty: written); done(failure) then runs from Poll or Drain.
    virtual void Finish(std::function<std::string()> finish, std::function<void(const std::string&)> done) = 0;
    // report runs from Poll or Drain once every image handed over before it is finished.
    virtual void Then(std::function<void()> report) = 0;
    // Runs the reports that are due, without waiting.
    virtual void Poll() = 0;
    // Waits for everything handed over, running the reports as they fall due and
    // tick about ten times a second.
    virtual void Drain(const std::function<void()>& tick) = 0;
};

// Holds an image's hand-over (Finish) until Release passes it on to the
// pipeline behind: a decoding worker's images reach that pipeline in image
// order, whichever worker decoded them first. Reports go straight through.
class HeldHandOver final : public ExportPipeline {
public:
    explicit HeldHandOver(ExportPipeline& target) : target_(target) {}
    BandWorkshop* workshop() override { return target_.workshop(); }
    void PrepareForImage(std::uint64_t bytes) override { target_.PrepareForImage(bytes); }
    void Finish(std::function<std::string()> finish, std::function<void(const std::string&)> done) override;
    void Then(std::function<void()> report) override { target_.Then(std::move(report)); }
    void Poll() override {}
    void Drain(const std::function<void()>&) override {}
    // Passes the held hand-over, if any, on (and may wait as Finish does).
    void Release();

private:
    ExportPipeline& target_;
    bool held_ = false;
    std::function<std::string()> finish_;
    std::function<void(const std::string&)> done_;
};

// Finishes and reports at once, on the caller's thread.
std::unique_ptr<ExportPipeline> MakeSerialPipeline();
// The pipeline for an export: PNG files (png true) compressed on `jobs`
// threads, PAM files finished on a thread of their own, where this build has
// threads; otherwise the serial one.
std::unique_ptr<ExportPipeline> MakeExportPipeline(bool png, std::size_t jobs);
// The number of threads --jobs 0 stands for: the machine's cores.
std::size_t DefaultJobs();

}  // namespace psd30
