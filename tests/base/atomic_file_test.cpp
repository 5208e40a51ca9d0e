#include <gtest/gtest.h>

#include <sys/stat.h>

#include "base/atomic_file.hpp"
#include "support/limits.hpp"
#include "support/test_support.hpp"

namespace nimbrel {
namespace {

using namespace nimbrel::testing;

Status writeText(const std::string& path, const std::string& text) {
    return WriteFileAtomically(path, 0644, [&](const ByteSink& sink) { return sink(text); });
}

size_t entriesIn(const TempDir& dir) {
    return std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator());
}

TEST(AtomicFile, ReplacesWholeAndKeepsPermissions) {
    TempDir dir;
    const auto path = dir / "report.csv";
    ASSERT_TRUE(writeText(path, "a long first content\n"));
    struct stat st {};
    ::stat(path.c_str(), &st);
    EXPECT_EQ(
        st.st_mode & 0777, 0644 & ~[] {
            mode_t m = ::umask(0);
            ::umask(m);
            return m;
        }());
    ::chmod(path.c_str(), 0600);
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
        FileSizeLimit limit(16);  // as a full disk would
        auto st = writeText(path, std::string(4096, 'x'));
        ASSERT_FALSE(st);
        EXPECT_NE(st.message().find(path), std::string::npos) << st.message();
    }
    EXPECT_EQ(ReadFile(path), "previous");
    EXPECT_EQ(entriesIn(dir), 1u);

    // A producer that fails part-way counts the same.
    auto st = WriteFileAtomically(path, 0644, [](const ByteSink& sink) -> Status {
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
    EXPECT_EQ(entriesIn(dir), 2u);
}

TEST(AtomicFile, NameOf255Bytes) {
    TempDir dir;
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
    EXPECT_EQ(st.message().rfind("open " + (dir / "no/such/folder/x.json") + ": ", 0), 0u) << st.message();
}

}  // namespace
}  // namespace nimbrel
