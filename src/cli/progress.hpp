#pragma once
// Progress on standard error, drawn only when it is a terminal: a spinner
// while files are inspected (one long call), a bar while a batch is cleaned.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace nimbrel::cli {

// Whether standard error is a terminal, so that progress may be drawn on it.
bool ProgressWanted();

// Turns until it is destroyed, then erases its line.
class Spinner {
public:
    Spinner(bool enabled, std::string text);
    ~Spinner();
    // Shown from the next turn on; callable from any thread.
    void SetText(std::string text);
    Spinner(const Spinner&) = delete;
    Spinner& operator=(const Spinner&) = delete;

private:
    void turn();

    std::string text_;
    std::mutex mu_;
    std::condition_variable stop_;
    bool stopping_ = false;
    std::thread thread_;
};

// Used from one thread. Other output to the same terminal goes between
// Clear and Redraw, so that it never lands in the middle of the bar.
class ProgressBar {
public:
    explicit ProgressBar(bool enabled) : enabled_(enabled) {}
    ~ProgressBar() { Clear(); }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void Update(int64_t done, int64_t total, const std::string& last);
    void Clear();
    void Redraw();

private:
    bool enabled_;
    bool shown_ = false;
    int64_t done_ = 0;
    int64_t total_ = 0;
    std::string last_;
};

// The bar's text: "[####------] 2/5 name", the name escaped for the terminal
// and cut to 40 characters.
std::string BarText(int64_t done, int64_t total, const std::string& last, int width = 30);

}  // namespace nimbrel::cli
