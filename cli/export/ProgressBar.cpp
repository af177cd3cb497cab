/*
 * Draws one status line from counters that worker threads raise and a drawing thread samples about
 * every 100 ms. The row, byte and image counts are atomics, so adding to them normally needs no
 * lock. The mutex guards the stream, the document name and the shown state, and Draw and Erase
 * rely on their caller holding it. Pause hands that same lock to the caller, which keeps the line
 * blank while a message is printed. Stop ends the thread before it erases, and the destructor
 * calls it too.
 */
#include "cli/export/ProgressBar.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "cli/export/Utf8.h"
#include "cli/platform/Terminal.h"

namespace psd30 {
namespace {

constexpr int kBarWidth = 40;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr std::int32_t kManyImages = 8;
constexpr std::int64_t kLargeImagePixels = 4096 * 1024;

constexpr std::size_t kLongestName = 30;
constexpr double kLeastFractionForEstimate = 0.02;

constexpr std::size_t kLeastBarWidth = 10;
constexpr int kColumnsWhenUnknown = 80;

bool ContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The last characters of a long name, so the bar fits one line.
std::string ShortName(const std::string& name) {
    if (name.size() <= kLongestName) return name;
    // Lengths are in bytes: a 40-byte name is cut at 40 - 27 = 13, and its last 27 bytes follow
    // the dots. The loop then moves past continuation bytes so that no character is split, which
    // can leave the result shorter than 30.
    std::size_t from = name.size() - (kLongestName - 3);
    while (from < name.size() && ContinuationByte(name[from])) ++from;
    return "..." + name.substr(from);
}

// The columns a character takes: two for the wide ones of East Asian scripts.
std::size_t ColumnsOf(char32_t c) {
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
                      (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6) || c >= 0x20000;
    return wide ? 2 : 1;
}

// The longest start of the line that takes at most `columns` columns.
std::string FitColumns(const std::string& line, std::size_t columns) {
    std::size_t used = 0;
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t before = at;
        // NextCodePoint moves at forward, so before still marks where this character began. A wide
        // character that would only half fit is dropped whole.
        used += ColumnsOf(NextCodePoint(line, at));
        if (used > columns) return line.substr(0, before);
    }
    return line;
}

// The terminal's width; COLUMNS, or 80, when the stream is not one.
int TerminalColumns() {
    // Widths of 1 or less are passed over, because Draw subtracts one column and needs some left.
    if (const int columns = StandardErrorColumns(); columns > 1) return columns;
    if (const char* columns = std::getenv("COLUMNS")) {
        if (const int value = std::atoi(columns); value > 1) return value;
    }
    return kColumnsWhenUnknown;
}

}  // namespace

// "1:05 left", from the rate so far; "--:-- left" until there is a rate to go by.
std::string RemainingText(double fraction, double elapsedSeconds) {
    if (fraction < kLeastFractionForEstimate || elapsedSeconds <= 0) return "--:-- left";
    // A quarter done after 20 seconds gives 20 * 0.75 / 0.25 = 60, shown as "1:00 left". Adding
    // 0.5 rounds to the nearest second.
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
    // Either condition is enough: eight small images, or a single one of 2048 x 2048 pixels.
    return images >= kManyImages || largestImagePixels >= kLargeImagePixels;
}

bool ProgressBarForced() {
    const char* value = std::getenv("PSD30_PROGRESS");
    return value && std::string_view(value) == "always";
}

ProgressBar::ProgressBar(std::FILE* stream, bool enabled, std::int64_t totalRows, std::int32_t totalImages)
    : stream_(stream),
      enabled_(enabled && totalRows > 0),
      everyChange_(enabled_ && ProgressBarForced()),
      totalRows_(totalRows),
      totalImages_(totalImages) {
    // Started in the body, once every member the thread uses has been initialized.
    if (enabled_) drawer_ = std::jthread([this](std::stop_token stop) { RedrawUntilStopped(stop); });
}

ProgressBar::~ProgressBar() { Stop(); }

void ProgressBar::Stop() {
    // A second call finds no thread to join, so calling Stop before the destructor does no harm.
    // Joining comes before Clear, or the thread could draw the bar again after it was erased.
    if (drawer_.joinable()) {
        drawer_.request_stop();
        drawer_.join();
    }
    enabled_ = false;
    Clear();
}

void ProgressBar::RedrawUntilStopped(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        // The predicate is never true, so the wait ends only by timeout or by a stop request,
        // which cuts it short. The mutex is free meanwhile, which lets other threads draw or
        // pause.
        wake_.wait_for(lock, stop, kRedrawInterval, [] { return false; });
        if (!stop.stop_requested()) Draw(true);
    }
}

void ProgressBar::AddRows(std::int64_t rows) {
    if (!enabled_) return;
    rows_ += rows;
    if (everyChange_) Tick();
}

void ProgressBar::AddEncoded(std::int64_t rows, std::int64_t bytes) {
    rows_ += rows;
    bytes_ += bytes;
    if (everyChange_) Tick();
}

void ProgressBar::Tick() {
    if (!enabled_) return;
    const std::lock_guard lock(mutex_);
    // Normally unforced, so calls in quick succession cost little: Draw returns early within the
    // redraw interval.
    Draw(everyChange_);
}

void ProgressBar::ImageDone() {
    if (!enabled_) return;
    ++images_;
    const std::lock_guard lock(mutex_);
    Draw(true);
}

void ProgressBar::SetDocument(const std::string& name) {
    if (!enabled_) return;
    const std::lock_guard lock(mutex_);
    // Set under the lock because the drawing thread reads the name in Draw.
    document_ = name;
    Draw(true);
}

void ProgressBar::Draw(bool force) {
    const auto now = std::chrono::steady_clock::now();
    // The interval holds back only a bar that is on screen; after an erase the next call draws at
    // once.
    if (!force && shown_ && now - lastDraw_ < kRedrawInterval) return;
    lastDraw_ = now;
    // Capped so that the fraction stays at most 1, which keeps barWidth - filled below from
    // wrapping around.
    const std::int64_t rows = std::min(totalRows_, rows_.load());
    const double fraction = totalRows_ > 0 ? static_cast<double>(rows) / static_cast<double>(totalRows_) : 1.0;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    char counts[96];
    std::snprintf(counts, sizeof counts, " %3d%%  %d/%d images", static_cast<int>(fraction * 100),
                  static_cast<int>(images_.load()), totalImages_);
    std::string info = counts;
    if (const std::int64_t bytes = bytes_.load(); bytes > 0) {
        char written[32];
        std::snprintf(written, sizeof written, ", %.1f MB", static_cast<double>(bytes) / 1e6);
        info += written;
    }
    const std::string name = ShortName(document_);
    info += "  " + RemainingText(fraction, elapsed) + "  " + name;
    // One row of the terminal: a line that wraps could not be redrawn in place.
    // The bar keeps its width while the figures beside it grow.
    const std::size_t columns = static_cast<std::size_t>(TerminalColumns()) - 1;
    // Room is kept for the longest size and time texts, not the current ones. With 80 columns, "
    // 45%  3/12 images" (18 characters with its padding) and a 10-byte name, the info takes 18 +
    // 27 + 10 = 55, and the bar 79 - 55 - 2 = 22, the 2 being its brackets.
    const std::size_t longestInfo = std::strlen(counts) + std::strlen(", 9999.9 MB  0:00:00 left  ") + name.size();
    const std::size_t barWidth = std::clamp<std::size_t>(columns > longestInfo + 2 ? columns - longestInfo - 2 : 0,
                                                         kLeastBarWidth, kBarWidth);
    const auto filled = static_cast<std::size_t>(fraction * static_cast<double>(barWidth));
    std::string line = "[" + std::string(filled, '#') + std::string(barWidth - filled, '.') + "]" + info;
    // Returns to the first column and erases to the end of the line before writing. On a narrow
    // terminal the bar keeps its least width, and FitColumns cuts the text at the end instead.
    std::fprintf(stream_, "\r\033[K%s", FitColumns(line, columns).c_str());
    std::fflush(stream_);
    shown_ = true;
}

void ProgressBar::Erase() {
    // Writes nothing when no bar is showing, so a disabled bar never sends escape codes to the
    // stream.
    if (!shown_) return;
    std::fprintf(stream_, "\r\033[K");
    std::fflush(stream_);
    shown_ = false;
}

std::unique_lock<std::mutex> ProgressBar::Pause() {
    // The mutex is not recursive: a thread holding the returned lock must not call Tick,
    // ImageDone, SetDocument, Clear or Stop until it lets go.
    std::unique_lock lock(mutex_);
    Erase();
    return lock;
}

void ProgressBar::Clear() {
    const std::lock_guard lock(mutex_);
    Erase();
}

}  // namespace psd30
