/*
 * Draws progress on standard error by returning to the start of the line, erasing it and writing
 * the new text without a line feed. The spinner redraws from its own thread about every 100 ms and
 * shares its text and stop flag with its callers under one mutex. The bar has no thread: it
 * remembers its last figures, so Clear can take it off the line and Redraw can put it back.
 */
#include "cli/progress.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "app/counted.hpp"
#include "base/utf8.hpp"
#include "cli/table.hpp"
#include "cli/terminal_text.hpp"

namespace nimbrel::cli {

namespace {

constexpr const char* kEraseLine = "\r\033[K";

void writeError(const std::string& text) {
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace

bool ProgressWanted() { return ::isatty(STDERR_FILENO) == 1; }

Spinner::Spinner(bool enabled, std::string text) : text_(std::move(text)) {
    if (enabled) thread_ = std::thread(&Spinner::turn, this);
}

Spinner::~Spinner() {
    if (!thread_.joinable()) return;
    {
        // Set under the mutex, so the turning thread cannot check the flag, miss the change and
        // then sleep through the notification.
        std::lock_guard lock(mu_);
        stopping_ = true;
    }
    stop_.notify_all();
    thread_.join();
}

void Spinner::SetText(std::string text) {
    std::lock_guard lock(mu_);
    text_ = std::move(text);
}

void Spinner::turn() {
    static const char kFrames[] = {'|', '/', '-', '\\'};
    std::unique_lock lock(mu_);
    for (size_t frame = 0; !stopping_; ++frame) {
        // Written with the lock released: a stalled terminal holds up no SetText.
        const std::string line = std::string(kEraseLine) + kFrames[frame % sizeof kFrames] + " " + text_;
        lock.unlock();
        writeError(line);
        lock.lock();
        stop_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopping_; });
    }
    lock.unlock();
    writeError(kEraseLine);
}

std::string BarText(int64_t done, int64_t total, const std::string& last, int width) {
    // Rounded down to whole cells: 2 of 5 at width 30 gives 60 / 5 = 12 filled and 18 dashes. A
    // total of zero draws an empty bar instead of dividing by zero.
    const int64_t filled = total > 0 ? std::min<int64_t>(done, total) * width / total : 0;
    std::string text = "[" + std::string(static_cast<size_t>(filled), '#') +
                       std::string(static_cast<size_t>(width - filled), '-') + "] " + app::GroupedNumber(done) + "/" +
                       app::GroupedNumber(total);
    if (last.empty()) return text;
    // A line longer than the terminal would wrap and the bar could not redraw
    // itself. Cut after escaping and between characters, never inside one.
    const std::string shown = OneLine(last);
    if (DisplayWidth(shown) <= 40) return text + " " + shown;
    size_t cut = 0;
    // 37 characters and three dots make 40. The text holds more than 40 here, so decoding stops
    // before its end.
    for (int kept = 0; kept < 37; ++kept) utf8::Decode(shown, cut);
    return text + " " + shown.substr(0, cut) + "...";
}

void ProgressBar::Update(int64_t done, int64_t total, const std::string& last) {
    done_ = done;
    total_ = total;
    last_ = last;
    Redraw();
}

void ProgressBar::Clear() {
    if (!shown_) return;
    writeError(kEraseLine);
    shown_ = false;
}

void ProgressBar::Redraw() {
    if (!enabled_) return;
    writeError(kEraseLine + BarText(done_, total_, last_));
    shown_ = true;
}

}  // namespace nimbrel::cli
