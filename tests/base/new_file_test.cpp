/*
 * Covers the calls that make or move files without disturbing what is already there.
 * FileDescriptor owns one open descriptor, and CreateUniqueFile returns such an owner together
 * with the path it made. The three ways of moving a file to a free name run through one table of
 * taken names and must give the same answers: 0 on success, an errno value otherwise. CopyAll is
 * tested for stopping on a cancel.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <thread>

#include "base/new_file.hpp"
#include "support/test_support.hpp"

namespace nimbrel {
namespace {

using namespace nimbrel::testing;

// Uses lstat, so a link would report itself. The file type is part of the result, hence the 07777
// mask where just the permission bits are compared.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
}

// Tells whether the number is in use, not by whom: a later open may get the same number. The tests
// therefore ask right after the close, before opening anything else.
bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(FileDescriptor, ClosesOnceWhereverItWasMoved) {
    TempDir dir;
    WriteFile(dir / "f", "x");
    // Keeps the bare number, so that it can be checked once its owners are gone.
    int raw = -1;
    {
        FileDescriptor first(::open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC));
        raw = first.get();
        ASSERT_TRUE(first.valid());
        FileDescriptor second(std::move(first));
        EXPECT_FALSE(first.valid());
        EXPECT_EQ(second.get(), raw);
        FileDescriptor third;
        third = std::move(second);
        // Neither move may close it. At the end of the block all three owners are destroyed, but
        // just the third still holds the number.
        EXPECT_TRUE(isOpen(raw));
    }
    EXPECT_FALSE(isOpen(raw));

    FileDescriptor explicitClose(::open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC));
    raw = explicitClose.get();
    EXPECT_EQ(explicitClose.Close(), 0);
    // Close gives up the number as well, so the destructor has nothing left to close.
    EXPECT_FALSE(explicitClose.valid());
    EXPECT_FALSE(isOpen(raw));
}

TEST(CreateUniqueFile, NewShortPrivateNames) {
    TempDir dir;
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
        auto made = CreateUniqueFile(dir.path().string(), ".t-", ".tmp");
        ASSERT_TRUE(made) << made.message();
        const std::string name = fs::path(made->Path).filename();
        EXPECT_EQ(fs::path(made->Path).parent_path(), dir.path());
        // 3 bytes of ".t-", 6 that vary and 4 of ".tmp" make 13, which is why the suffix is looked
        // for from position 9.
        EXPECT_EQ(name.size(), 13u) << name;
        EXPECT_EQ(name.rfind(".t-", 0), 0u) << name;
        EXPECT_EQ(name.substr(9), ".tmp");
        EXPECT_EQ(modeOf(made->Path) & 07777, 0600u);
        // Written through the descriptor and read back by name, which shows that both mean the
        // same file.
        EXPECT_EQ(::write(made->Fd.get(), "ab", 2), 2);
        EXPECT_EQ(ReadFile(made->Path), "ab");
        names.insert(name);
    }
    // The set drops repeats, so 20 means no name was given twice.
    EXPECT_EQ(names.size(), 20u);

    auto missing = CreateUniqueFile(dir / "no/such", "x-", "");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.message(), std::strerror(ENOENT));
}

TEST(CreatePrivateFolderAt, OnlyItsOwnerEnters) {
    TempDir dir;
    // Relative to the working folder, the prefix may carry the folder's path.
    auto a = CreatePrivateFolderAt(AT_FDCWD, dir / ".w-");
    // The same prefix again must give another folder, not the first one.
    auto b = CreatePrivateFolderAt(AT_FDCWD, dir / ".w-");
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    EXPECT_TRUE(S_ISDIR(modeOf(*a)));
    EXPECT_EQ(modeOf(*a) & 07777, 0700u);
    // 3 bytes of ".w-" and 6 that vary.
    EXPECT_EQ(fs::path(*a).filename().string().size(), 9u);
    EXPECT_FALSE(CreatePrivateFolderAt(AT_FDCWD, dir / "file-not-folder/x/.w-"));
}

using Mover = std::function<int(const std::string&, const std::string&)>;

// Every way of taking a name: the taken ones are refused, with nothing
// touched, not even through a link; a free one gets the file.
TEST(RenameNoReplaceAt, NeverReplacesNorFollowsLinks) {
    // Turns a function taking two folder descriptors into a plain from-and-to call. AT_FDCWD makes
    // a relative path start at the working folder.
    const auto inWorkingFolder = [](int (*move)(int, const std::string&, int, const std::string&)) -> Mover {
        return [move](const std::string& from, const std::string& to) { return move(AT_FDCWD, from, AT_FDCWD, to); };
    };
    const std::pair<std::string, Mover> movers[] = {{"renameat2", inWorkingFolder(RenameNoReplaceAt)},
                                                    {"link", inWorkingFolder(detail::LinkNoReplaceAt)},
                                                    {"copy", inWorkingFolder(detail::CopyNoReplaceAt)}};
    for (const auto& [moverName, move] : movers) {
        SCOPED_TRACE(moverName);
        TempDir dir;
        WriteFile(dir / "victim", "precious");
        const auto temp = dir / "temp";
        WriteFile(temp, "new content");
        ::chmod(temp.c_str(), 0640);

        // The dangling link is the hard case: a check that follows links finds nothing there and
        // calls the name free, and a plain creating open would then make victim-new through it.
        const struct {
            std::string name;
            std::function<void()> plant;
        } taken[] = {
            {"file", [&] { WriteFile(dir / "file", "old"); }},
            {"link", [&] { fs::create_symlink(dir / "victim", dir / "link"); }},
            {"dangling", [&] { fs::create_symlink(dir / "victim-new", dir / "dangling"); }},
            {"folder", [&] { fs::create_directories(dir / "folder/inside"); }},
        };
        for (const auto& t : taken) {
            SCOPED_TRACE(t.name);
            t.plant();
            // A folder in the way gives EEXIST as well, so callers have one value to test for.
            EXPECT_EQ(move(temp, dir / t.name), EEXIST);
            // A refusal must leave the source whole; the same temp goes on to the next case and at
            // last to the free name.
            EXPECT_EQ(ReadFile(temp), "new content");
        }
        EXPECT_EQ(ReadFile(dir / "file"), "old");
        EXPECT_EQ(ReadFile(dir / "victim"), "precious");
        EXPECT_EQ(fs::read_symlink(dir / "link"), dir / "victim");
        EXPECT_FALSE(fs::exists(dir / "victim-new"));

        EXPECT_EQ(move(temp, dir / "free"), 0);
        EXPECT_FALSE(fs::exists(temp));
        EXPECT_EQ(ReadFile(dir / "free"), "new content");
        // 0640 was set by hand above, so a move done by copying has to carry the permission bits
        // over.
        EXPECT_EQ(modeOf(dir / "free") & 07777, 0640u);
        EXPECT_EQ(move(dir / "missing", dir / "other"), ENOENT);
    }
}

// A copy of gigabytes stops soon after a cancel: /dev/zero never ends, so
// only the cancel can end this one.
TEST(CopyAll, StopsWhenCancelled) {
    FileDescriptor endless(::open("/dev/zero", O_RDONLY | O_CLOEXEC));
    FileDescriptor sink(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(endless.valid() && sink.valid());
    auto [ctx, cancel] = Context::WithCancel(Context::Background());
    // The 100 ms let the copy get under way, so that the cancel meets it in the middle of its
    // work.
    std::thread canceller([cancel = cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        cancel();
    });
    const Status copied = CopyAll(ctx, endless.get(), sink.get(), "/dev/zero", "/dev/null");
    canceller.join();
    ASSERT_FALSE(copied.ok());
    EXPECT_EQ(copied.Kind(), ErrorKind::Cancelled);
}

}  // namespace
}  // namespace nimbrel
