/*
 * Draws a one-line text bar that rewrites itself by returning to the start of the line. AddRows
 * and ImageDone count and ask Draw for a new picture; AddEncoded only counts, so its figures
 * appear with the next one drawn. Clear removes the line and lets the following Draw start at
 * once.
 */
#include "cli/ProgressBar.h"

#include <algorithm>

namespace psd30 {
namespace {

constexpr int kBarWidth = 40;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr std::int32_t kManyImages = 8;
constexpr std::int64_t kLargeImagePixels = 4096 * 1024;

}  // namespace

// Either condition is enough: eight small images, or a single one of 2048 by 2048 pixels, which is
// exactly the limit.
bool WorthAProgressBar(std::int32_t images, std::int64_t largestImagePixels) {
    return images >= kManyImages || largestImagePixels >= kLargeImagePixels;
}

// With no rows to count the bar stays off, since there would be nothing to measure progress
// against.
ProgressBar::ProgressBar(std::FILE* stream, bool enabled, std::int64_t totalRows, std::int32_t totalImages)
    : stream_(stream), enabled_(enabled && totalRows > 0), totalRows_(totalRows), totalImages_(totalImages) {}

void ProgressBar::AddRows(std::int64_t rows) {
    if (!enabled_) return;
    rows_ += rows;
    Draw(false);
}

void ProgressBar::AddEncoded(std::int64_t rows, std::int64_t bytes) {
    rows_ += rows;
    bytes_ += bytes;
}

void ProgressBar::ImageDone() {
    if (!enabled_) return;
    ++images_;
    // Forced past the redraw interval, so the image count on screen is never left behind.
    Draw(true);
}

void ProgressBar::Draw(bool force) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && shown_ && now - lastDraw_ < kRedrawInterval) return;
    lastDraw_ = now;
    // Capped at the total; a larger count would make the number of dots below negative. For 500 of
    // 2000 rows the fraction is 0.25: 10 of 40 places and 25%.
    const std::int64_t rows = std::min(totalRows_, rows_.load());
    const double fraction = totalRows_ > 0 ? static_cast<double>(rows) / static_cast<double>(totalRows_) : 1.0;
    const int filled = static_cast<int>(fraction * kBarWidth);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kBarWidth - filled), '.');
    std::fprintf(stream_, "\r[%s] %3d%%  %d/%d images", bar.c_str(), static_cast<int>(fraction * 100), images_,
                 totalImages_);
    if (const std::int64_t bytes = bytes_.load(); bytes > 0) {
        std::fprintf(stream_, ", %.1f MB", static_cast<double>(bytes) / 1e6);
    }
    std::fflush(stream_);
    shown_ = true;
}

void ProgressBar::Clear() {
    if (!shown_) return;
    std::fprintf(stream_, "\r\033[K");
    std::fflush(stream_);
    shown_ = false;
}

}  // namespace psd30
