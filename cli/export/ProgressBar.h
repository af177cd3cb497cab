// A one-line progress bar on standard error, counted in rows done (written for
// PAM, compressed for PNG) and images finished, with the bytes written. It draws
// only when enabled (a terminal, not --quiet, and enough work to be worth it),
// at most a few times a second, and erases itself when done.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace psd30 {

class ProgressBar {
public:
    ProgressBar(std::FILE* stream, bool enabled, std::int64_t totalRows, std::int32_t totalImages);
    ~ProgressBar() { Clear(); }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    bool enabled() const { return enabled_; }
    void AddRows(std::int64_t rows);
    // From any thread: rows compressed and the bytes they became; drawn at the next AddRows or Tick.
    void AddEncoded(std::int64_t rows, std::int64_t bytes);
    // Redraws when it is time to.
    void Tick() { Draw(false); }
    void ImageDone();
    // The document now being read, shown beside the bar.
    void SetDocument(const std::string& name);
    // Erases the bar, so that a message can be printed on a clean line.
    void Clear();

private:
    void Draw(bool force);

    std::FILE* stream_;
    bool enabled_;
    std::int64_t totalRows_;
    std::int32_t totalImages_;
    std::atomic<std::int64_t> rows_ = 0;
    std::atomic<std::int64_t> bytes_ = 0;
    std::int32_t images_ = 0;
    std::string document_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    bool shown_ = false;
    std::chrono::steady_clock::time_point lastDraw_{};
};

// The time left at fraction done after elapsedSeconds: "1:05 left", "--:-- left" while too early to tell.
std::string RemainingText(double fraction, double elapsedSeconds);

// Whether a run is big enough for a bar: many images or a large one.
bool WorthAProgressBar(std::int32_t images, std::int64_t largestImagePixels);

}  // namespace psd30
