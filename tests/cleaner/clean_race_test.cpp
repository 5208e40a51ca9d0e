// Another process changing the folder while a batch works in it: an inotify
// watch makes each change the moment a name appears, as a hostile program
// would. Whatever it does, a file outside what Nimbrel opened never changes.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include "clean_helpers.hpp"

namespace nimbrel::cleaner {
namespace {

using namespace nimbrel::cleaner::testing;
namespace fs = std::filesystem;

// Runs `act` once, on the first event in `folder` whose name `matches`.
class RaceWatcher {
public:
    RaceWatcher(const std::string& folder, std::function<bool(const std::string&)> matches, std::function<void()> act)
        : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)), matches_(std::move(matches)), act_(std::move(act)) {
        EXPECT_GE(fd_, 0);
        EXPECT_GE(::inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE), 0) << folder;
        thread_ = std::thread([this] { watch(); });
    }
    ~RaceWatcher() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    bool fired() const { return fired_; }

private:
    void watch() {
        alignas(inotify_event) char buffer[16 * 1024];
        while (!stop_ && !fired_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n && !fired_;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->len > 0 && matches_(event->name)) {
                    act_();
                    fired_ = true;
                }
            }
        }
    }
    int fd_;
    std::function<bool(const std::string&)> matches_;
    std::function<void()> act_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> fired_{false};
    std::thread thread_;
};

// Puts a link to `target` where `path` is.
void swapForLink(const std::string& path, const std::string& target) {
    const std::string aside = path + ".moved";
    fs::rename(path, aside);
    fs::create_symlink(target, path);
}

TEST(CleanRace, WhatAppearsInTheFolderIsNeverTrustedAgain) {
    struct Case {
        std::string name;
        bool inPlace;
        // The folder watched, relative to the test folder, and the event's name.
        std::string watched;
        std::function<bool(const std::string&)> matches;
        // The change made at that moment.
        std::function<void(const TempDir&)> act;
        // Whether the file under attack fails as replaced, or succeeds.
        bool replaced;
    } cases[] = {
        {"a copy swapped for a link the moment it appears", false, "out",
         [](const std::string& n) { return n == "photo_clean.jpg"; },
         [](const TempDir& dir) { swapForLink(dir / "out/photo_clean.jpg", dir / "home/precious.jpg"); }, false},
        {"the output folder swapped for a link after the first copy", false, "out",
         [](const std::string& n) { return n.ends_with("_clean.jpg"); },
         [](const TempDir& dir) {
             fs::rename(dir / "out", dir / "out.old");
             fs::create_symlink(dir / "home", dir / "out");
         },
         false},
        {"the file swapped for a link once its backup is made", true, "shared",
         [](const std::string& n) { return n == "photo.bak.jpg"; },
         [](const TempDir& dir) { swapForLink(dir / "shared/photo.jpg", dir / "home/precious.jpg"); }, true},
        {"the file swapped for a link once it is replaced", true, "shared",
         [](const std::string& n) { return n == "photo.jpg"; },
         [](const TempDir& dir) { swapForLink(dir / "shared/photo.jpg", dir / "home/precious.jpg"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto precious = CopyFixture("photo.jpg", dir, "home/precious.jpg");
        const auto preciousBytes = ReadFile(precious);
        std::vector<FileEntryPtr> entries;
        entries.push_back(queued(CopyFixture("photo.jpg", dir, "shared/photo.jpg"), "f1"));
        for (int i = 2; i <= 4; ++i)
            entries.push_back(queued(CopyFixture("photo.jpg", dir, "shared/p" + std::to_string(i) + ".jpg"),
                                     "f" + std::to_string(i)));
        fs::create_directories(dir / "out");
        auto request = c.inPlace ? inPlaceRequest() : copyRequest(dir / "out");
        std::vector<CleanFileResult> results;
        {
            const RaceWatcher watcher(dir / c.watched, c.matches, [&] { c.act(dir); });
            // One process: the files go one after another, so the change meets the later ones too.
            auto engine = realEngine();
            results = engine.CleanBatch(Context::Background(), request, entries, nullptr);
            EXPECT_TRUE(watcher.fired()) << "the race was run";
        }
        EXPECT_EQ(ReadFile(precious), preciousBytes) << "the file outside never changes";
        EXPECT_EQ(namesIn(dir / "home"), std::vector<std::string>{"precious.jpg"}) << "nothing is put beside it";
        ASSERT_EQ(results.size(), 4u);
        if (!c.replaced) {
            EXPECT_TRUE(results[0].Success) << results[0].Error;
        } else {
            EXPECT_FALSE(results[0].Success);
            EXPECT_EQ(results[0].Error, dir / "shared/photo.jpg" +
                                            ": the file was replaced while it was being cleaned; the file was left "
                                            "unchanged");
            EXPECT_EQ(ReadFile(dir / "shared/photo.jpg.moved"), ReadFile(Fixture("photo.jpg")))
                << "the file that was opened is as it was";
            EXPECT_FALSE(fs::exists(dir / "shared/photo.bak.jpg")) << "its backup, equal to it, goes";
        }
        for (size_t i = 1; i < results.size(); ++i) EXPECT_TRUE(results[i].Success) << results[i].Error;
        if (!c.inPlace) {
            for (const auto& r : results)
                if (r.Success) {
                    EXPECT_EQ(fs::path(r.OutputPath).parent_path(), dir / "out");
                }
            // Every copy is in the folder that was opened, whatever its name now.
            const std::string opened = fs::exists(dir / "out.old") ? dir / "out.old" : dir / "out";
            auto names = namesIn(opened);
            std::erase_if(names, [](const std::string& n) { return n.ends_with(".moved"); });  // the swap's own
            EXPECT_EQ(names.size(), 4u);
            EXPECT_TRUE(temporariesIn(opened).empty());
        }
    }
}

}  // namespace
}  // namespace nimbrel::cleaner
