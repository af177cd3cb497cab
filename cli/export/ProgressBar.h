// A one-line progress bar on standard error, counted in rows from the first
// one: each row decoded and handed to its file, and for PNG each row compressed
// (so a PNG's rows count twice), with the images finished and the bytes written.
// It draws only when enabled (a terminal, not --quiet, and enough work to be
// worth it), redrawn in place a few times a second by a thread of its own
// whatever the export's threads are busy with, and is cleared before anything
// else is printed (Pause) and when done.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace psd30 {

class ProgressBar {
public:
    // totalRows: the rows of every image of the run, each counted once for every stage it passes.
    ProgressBar(std::FILE* stream, bool enabled, std::int64_t totalRows, std::int32_t totalImages);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    bool enabled() const { return enabled_; }
    // From any thread: rows decoded and handed on.
    void AddRows(std::int64_t rows);
    // From any thread: rows compressed and the bytes they became.
    void AddEncoded(std::int64_t rows, std::int64_t bytes);
    // Redraws now if it is time to (the drawing thread does so anyway).
    void Tick();
    void ImageDone();
    // The document now being read, shown beside the bar.
    void SetDocument(const std::string& name);
    // Erases the bar until the returned lock is released, so that a message
    // can be printed on a clean line; the bar comes back at the next redraw.
    [[nodiscard]] std::unique_lock<std::mutex> Pause();
    // Erases the bar.
    void Clear();
    // Stops drawing and erases the bar: the run is over.
    void Stop();

private:
    void Draw(bool force);  // with mutex_ held
    void Erase();           // with mutex_ held
    void RedrawUntilStopped(std::stop_token stop);

    std::FILE* stream_;
    std::atomic<bool> enabled_;  // false once stopped
    bool everyChange_;  // PSD30_PROGRESS=always: drawn at every row, for tests
    std::int64_t totalRows_;
    std::int32_t totalImages_;
    std::atomic<std::int64_t> rows_ = 0;
    std::atomic<std::int64_t> bytes_ = 0;
    std::atomic<std::int32_t> images_ = 0;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::mutex mutex_;  // the stream's bar, and what follows
    std::condition_variable_any wake_;
    std::string document_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point lastDraw_{};
    std::jthread drawer_;  // last: stopped and joined before the rest goes
};

// The time left at fraction done after elapsedSeconds: "1:05 left", "--:-- left" while too early to tell.
std::string RemainingText(double fraction, double elapsedSeconds);

// Whether a run is big enough for a bar: many images or a large one.
bool WorthAProgressBar(std::int32_t images, std::int64_t largestImagePixels);
// Whether the environment asks for the bar whatever the stream is (PSD30_PROGRESS=always, for tests).
bool ProgressBarForced();

}  // namespace psd30
