#include "cli/export/ProgressBar.h"

#include <algorithm>

namespace psd30 {
namespace {

constexpr int kBarWidth = 40;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr std::int32_t kManyImages = 8;
constexpr std::int64_t kLargeImagePixels = 4096 * 1024;

constexpr std::size_t kLongestName = 30;
constexpr double kLeastFractionForEstimate = 0.02;

// The last characters of a long name, so the bar fits one line.
std::string ShortName(const std::string& name) {
    if (name.size() <= kLongestName) return name;
    return "..." + name.substr(name.size() - (kLongestName - 3));
}

}  // namespace

// "1:05 left", from the rate so far; "--:-- left" until there is a rate to go by.
std::string RemainingText(double fraction, double elapsedSeconds) {
    if (fraction < kLeastFractionForEstimate || elapsedSeconds <= 0) return "--:-- left";
    const auto remaining = static_cast<long>(elapsedSeconds * (1.0 - fraction) / fraction + 0.5);
    char text[32];
    if (remaining >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld left", remaining / 3600, remaining / 60 % 60, remaining % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld left", remaining / 60, remaining % 60);
    }
    return text;
}

bool WorthAProgressBar(std::int32_t images, std::int64_t largestImagePixels) {
    return images >= kManyImages || largestImagePixels >= kLargeImagePixels;
}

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
    Draw(true);
}

void ProgressBar::SetDocument(const std::string& name) {
    if (!enabled_) return;
    document_ = name;
    Draw(true);
}

void ProgressBar::Draw(bool force) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && shown_ && now - lastDraw_ < kRedrawInterval) return;
    lastDraw_ = now;
    const std::int64_t rows = std::min(totalRows_, rows_.load());
    const double fraction = totalRows_ > 0 ? static_cast<double>(rows) / static_cast<double>(totalRows_) : 1.0;
    const int filled = static_cast<int>(fraction * kBarWidth);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kBarWidth - filled), '.');
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    std::fprintf(stream_, "\r\033[K[%s] %3d%%  %d/%d images", bar.c_str(), static_cast<int>(fraction * 100), images_,
                 totalImages_);
    if (const std::int64_t bytes = bytes_.load(); bytes > 0) {
        std::fprintf(stream_, ", %.1f MB", static_cast<double>(bytes) / 1e6);
    }
    std::fprintf(stream_, "  %s  %s", RemainingText(fraction, elapsed).c_str(), ShortName(document_).c_str());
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
