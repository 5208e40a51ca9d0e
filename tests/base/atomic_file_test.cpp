/*
 * Runs WriteFileAtomically against real files in a temporary folder. writeText hands one string to
 * the sink and is the usual way in; one test passes its own producer so that it can fail half-way.
 * After a write the tests look at the content, the permission bits and the number of entries in
 * the folder, because a temporary left behind would show as an extra entry. A refused or failed
 * write must leave the name exactly as it was.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <functional>

#include "base/atomic_file.hpp"
#include "support/limits.hpp"
#include "support/test_support.hpp"

namespace nimbrel {
namespace {

using namespace nimbrel::testing;

// 0644 is what a new file asks for, before the umask; a file already there keeps its own bits. The
// sink's Status is returned as the producer's, so a write error reaches the test.
Status writeText(const std::string& path, const std::string& text) {
    return WriteFileAtomically(path, 0644, [&](const ByteSink& sink) { return sink(text); });
}

// Counts direct entries, names starting with a dot included, so a hidden temporary is seen too.
size_t entriesIn(const TempDir& dir) {
    return std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator());
}

TEST(AtomicFile, ReplacesWholeAndKeepsPermissions) {
    TempDir dir;
    const auto path = dir / "report.csv";
    ASSERT_TRUE(writeText(path, "a long first content\n"));
    struct stat st {};
    ::stat(path.c_str(), &st);
    // The umask can be read only by setting it, so the lambda sets 0 and puts the old value back
    // at once. With 022 the expected mode is 0644, with 077 it is 0600.
    EXPECT_EQ(
        st.st_mode & 0777, 0644 & ~[] {
            mode_t m = ::umask(0);
            ::umask(m);
            return m;
        }());
    ::chmod(path.c_str(), 0600);
    // Shorter than the first text, so an overwrite without truncation would leave a visible tail.
    // The file is now 0600 while writeText asks for 0644, which shows whose bits win.
    ASSERT_TRUE(writeText(path, "short"));
    EXPECT_EQ(ReadFile(path), "short");
    ::stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(entriesIn(dir), 1u) << "no temporary is left behind";
}

TEST(AtomicFile, FailedWriteLeavesTheOldFileAndNoTemporary) {
    TempDir dir;
    const auto path = dir / "settings.json";
    ASSERT_TRUE(writeText(path, "previous"));
    {
        // "previous" is written before the limit exists, and the block ends it before the second
        // half writes again. The 4096 bytes below go well past 16.
        FileSizeLimit limit(16);  // as a full disk would
        auto st = writeText(path, std::string(4096, 'x'));
        ASSERT_FALSE(st);
        EXPECT_NE(st.message().find(path), std::string::npos) << st.message();
    }
    EXPECT_EQ(ReadFile(path), "previous");
    EXPECT_EQ(entriesIn(dir), 1u);

    // A producer that fails part-way counts the same.
    auto st = WriteFileAtomically(path, 0644, [](const ByteSink& sink) -> Status {
        // A refused sink call is passed on first, so "device removed" can come up only after
        // "half" was accepted.
        if (auto s = sink("half"); !s) return s;
        return MakeError("device removed");
    });
    EXPECT_EQ(st.message(), "device removed");
    EXPECT_EQ(ReadFile(path), "previous");
    EXPECT_EQ(entriesIn(dir), 1u);
}

TEST(AtomicFile, LinkAtTheNameIsReplacedNeverWrittenThrough) {
    TempDir dir;
    WriteFile(dir / "victim", "precious");
    ::chmod((dir / "victim").c_str(), 0666);
    // The target is 0666 so that bits copied from it would differ from those of a new file, 0644
    // less the umask.
    fs::create_symlink(dir / "victim", dir / "report.csv");
    ASSERT_TRUE(writeText(dir / "report.csv", "new"));
    EXPECT_EQ(ReadFile(dir / "victim"), "precious");
    EXPECT_FALSE(fs::is_symlink(dir / "report.csv"));
    EXPECT_EQ(ReadFile(dir / "report.csv"), "new");
    struct stat st {};
    ::stat((dir / "report.csv").c_str(), &st);
    EXPECT_EQ(
        st.st_mode & 0777, 0644 &
                               ~[] {
                                   mode_t m = ::umask(0);
                                   ::umask(m);
                                   return m;
                               }())
        << "the link's target lends the new file none of its permission bits";
    // The victim and the new report.csv; a third entry would be a temporary.
    EXPECT_EQ(entriesIn(dir), 2u);
}

// A name that stands for a device, a FIFO, a socket or a folder, itself or
// through a link, is no file to replace: renaming over it would take the
// name from what others use it for (as root, /dev/null itself).
TEST(AtomicFile, OnlyARegularFileOrALinkToOneIsReplaced) {
    const auto fifo = [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); };
    // Binding creates the entry in the file system, and the entry outlives the descriptor, which
    // can be closed at once.
    const auto socket = [](const std::string& p) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Strictly less, because p.copy writes no terminator: the zero after the path comes from
        // the zeroed address.
        ASSERT_LT(p.size(), sizeof address.sun_path);
        p.copy(address.sun_path, p.size());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    };
    // A device of the same numbers as /dev/null, made here where root may;
    // any other user cannot replace the real one, so a link to it is safe.
    const auto nullDevice = [](const std::string& p) {
        if (::mknod(p.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) fs::create_symlink("/dev/null", p);
    };
    const auto folder = [](const std::string& p) { fs::create_directory(p); };
    // Wraps a maker so that the thing itself stands at p.target and p is a link to it. The maker
    // is captured by value because the returned lambda outlives the parameter.
    const auto linkTo = [](std::function<void(const std::string&)> make) {
        return [make](const std::string& p) {
            make(p + ".target");
            fs::create_symlink(p + ".target", p);
        };
    };
    const struct {
        std::string name;
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"FIFO", fifo},
        {"socket", socket},
        {"character device", nullDevice},
        {"folder", folder},
        {"link to a FIFO", linkTo(fifo)},
        {"link to a character device", linkTo(nullDevice)},
        {"link to a folder", linkTo(folder)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir / "report.csv";
        c.make(path);
        struct stat before {};
        // lstat looks at the link itself, so a link replaced by a file shows even when its target
        // is untouched.
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);
        // Counted rather than fixed, since the link cases may start with two entries, the link and
        // its target.
        const size_t entries = entriesIn(dir);

        EXPECT_EQ(writeText(path, "rows").message(), "not a regular file: " + path);
        struct stat after {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        // A rename over the name would bring in another inode, even for an entry of the same kind.
        EXPECT_EQ(after.st_ino, before.st_ino) << "the same entry keeps the name";
        EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
        EXPECT_EQ(entriesIn(dir), entries) << "no temporary is left behind";
    }
}

TEST(AtomicFile, NameOf255Bytes) {
    TempDir dir;
    // 251 + 4 = 255 bytes, the usual limit for one name on Linux. A temporary named by adding to
    // the full name would be too long to create.
    const auto path = dir / (std::string(251, 'r') + ".csv");
    ASSERT_TRUE(writeText(path, "first"));
    ASSERT_TRUE(writeText(path, "second"));
    EXPECT_EQ(ReadFile(path), "second");
    EXPECT_EQ(entriesIn(dir), 1u);
}

TEST(AtomicFile, MissingFolderIsAnOpenError) {
    TempDir dir;
    auto st = writeText(dir / "no/such/folder/x.json", "x");
    ASSERT_FALSE(st);
    // rfind from position 0 can match only at the start, so this is a prefix test. The system's
    // reason after the colon is not compared.
    EXPECT_EQ(st.message().rfind("open " + (dir / "no/such/folder/x.json") + ": ", 0), 0u) << st.message();
}

}  // namespace
}  // namespace nimbrel
