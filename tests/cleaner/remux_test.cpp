/*
 * Runs RemoveDataTracks with the real ffmpeg on fixture videos and judges the result with outside
 * tools: ffprobe for streams and chapters, ffmpeg's stream hash for packets, ExifTool for GPS
 * fixes. Small helpers turn each tool's output into strings, counts or JSON, so a test can compare
 * the facts of the input with those of the output. The failure tests check the error's kind and
 * message, with a shell script in place of ffmpeg where a run has to hang. The last test changes
 * environment variables of the whole process and puts them back at its end.
 */
#include "cleaner/remux.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/new_file.hpp"
#include "support/test_support.hpp"

namespace nimbrel::cleaner {
namespace {

using namespace nimbrel::testing;
using nlohmann::json;

// ffmpeg's own hash of every video and audio packet, in stream order.
std::string packetHashes(const std::string& path) {
    // The maps leave data streams out, so a file hashes the same with or without them. The file:
    // prefix keeps a ':' in the name from being taken for a protocol, and stderr is merged so that
    // a failed run shows its error in the compared text.
    return Capture("ffmpeg -nostdin -v error -i " + ShellQuote("file:" + path) +
                   " -map 0:v -map 0:a -c copy -f streamhash -hash sha256 - 2>&1");
}

json probe(const std::string& path) {
    const auto out = Capture("ffprobe -v error -show_streams -show_format -show_chapters -of json " +
                             ShellQuote("file:" + path) + " 2>/dev/null");
    // Parsing an empty string would throw, so a probe that printed nothing becomes an empty object
    // and the readers below fall back to their defaults.
    return json::parse(out.empty() ? "{}" : out);
}

// What playback needs of each video and audio stream, and of the data streams only their tags.
std::vector<std::string> playbackFacts(const json& probed) {
    std::vector<std::string> facts;
    for (const auto& s : probed.value("streams", json::array())) {
        const std::string type = s.value("codec_type", "");
        if (type == "data") {
            facts.push_back("data " + s.value("codec_tag_string", ""));
            continue;
        }
        // Stays none for a stream with no rotation in its side data, so a rotation lost in the
        // rewrite changes the fact and fails the comparison.
        std::string rotation = "none";
        for (const auto& side : s.value("side_data_list", json::array()))
            if (side.contains("rotation")) rotation = side["rotation"].dump();
        // Missing fields get a default instead of an exception: an audio stream has no width or
        // height and reads 0x0.
        facts.push_back(type + " " + s.value("codec_name", "") + " " + std::to_string(s.value("width", 0)) + "x" +
                        std::to_string(s.value("height", 0)) + " frames " + s.value("nb_frames", "") + " duration " +
                        s.value("duration", "") + " rotation " + rotation);
    }
    return facts;
}

std::vector<std::string> chapters(const json& probed) {
    std::vector<std::string> out;
    for (const auto& c : probed.value("chapters", json::array()))
        out.push_back(c.value("start_time", "") + "-" + c.value("end_time", "") + " " +
                      c.value("tags", json::object()).value("title", ""));
    return out;
}

// The GPS fixes ExifTool finds with its embedded-data option, one line each.
int gpsFixes(const std::string& path) {
    // Empty output counts as 0, whatever the cause, so the tests assert a count above zero on the
    // input before a 0 on the output can mean anything.
    const auto out = Capture(ShellQuote(ExifToolPath()) + " -ee -a -G3 -s -GPSLatitude " + ShellQuote(path));
    int lines = 0;
    for (const char c : out) lines += c == '\n';
    return lines;
}

FfmpegTool realFfmpeg() {
    FfmpegTool tool;
    tool.Path = "/usr/bin/ffmpeg";
    return tool;
}

// Each fixture loses its data streams and nothing that plays: every packet
// the same by ffmpeg's own hash, the same streams, sizes, durations and
// rotation, the container the output's name asks for, no file-level tags,
// and the input untouched.
TEST(Remux, DropsTheDataStreamsAndKeepsEveryPacket) {
    TempDir dir;
    struct Case {
        std::string fixture, input, output;
        bool openFile;  // handed over as /proc/PID/fd/N
        // Compared with major_brand, whose four characters include the trailing spaces of "qt  ".
        // The 3GP case shows that an upper-case extension picks its container too.
        std::string brand;
        std::vector<std::string> dataBefore;
        int gpsBefore;  // the timed track's fixes and the file-level coordinates
    } cases[] = {
        {"track.mp4", "track.mp4", "clean.mp4", false, "isom", {"data gpmd"}, 20},
        {"rotated.mp4", "rotated.mp4", "clean.m4v", true, "isom", {}, 1},
        // A ':' in either name is no protocol to ffmpeg.
        {"clip.mov", "in:put.mov", "out:put.mov", false, "qt  ", {}, 2},
        {"clip.mp4", "-clip.mp4", "-clean.3GP", false, "3gp6", {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture + " -> " + c.output);
        const std::string input = CopyFixture(c.fixture, dir, c.input);
        const std::string output = dir / c.output;
        const std::string original = ReadFile(input);
        const json before = probe(input);
        std::vector<std::string> expected;
        for (const auto& fact : playbackFacts(before)) {
            // Data streams are checked against the table and left out of expected, so the output
            // must show none at all.
            if (fact.rfind("data ", 0) == 0) {
                EXPECT_NE(std::find(c.dataBefore.begin(), c.dataBefore.end(), fact), c.dataBefore.end()) << fact;
                continue;
            }
            expected.push_back(fact);
        }
        ASSERT_EQ(gpsFixes(input), c.gpsBefore);

        // Declared outside the if so that the descriptor stays open while ffmpeg reads through its
        // /proc path.
        std::optional<FileDescriptor> open;
        std::string source = input;
        if (c.openFile) {
            open.emplace(::open(input.c_str(), O_RDONLY | O_CLOEXEC));
            ASSERT_TRUE(open->valid());
            // The path names this process by number, because /proc/self would mean ffmpeg's own
            // process once ffmpeg opens it.
            source = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(open->get());
        }
        const Status status =
            RemoveDataTracks(Context::Background(), realFfmpeg(), source, output, std::filesystem::file_size(input));
        ASSERT_TRUE(status.ok()) << status.message();

        const json after = probe(output);
        EXPECT_EQ(playbackFacts(after), expected);
        EXPECT_EQ(packetHashes(output), packetHashes(input));
        // Guards the comparison above, which two runs without any hash could also pass.
        EXPECT_NE(packetHashes(output).find("SHA256="), std::string::npos);
        EXPECT_EQ(gpsFixes(output), 0);
        const json tags = after.value("format", json::object()).value("tags", json::object());
        EXPECT_EQ(tags.value("major_brand", ""), c.brand);
        // The three allowed keys describe the container's type; anything else, an encoder name
        // included, fails.
        for (const auto& [key, value] : tags.items())
            EXPECT_TRUE(key == "major_brand" || key == "minor_version" || key == "compatible_brands")
                << "a file-level tag is left: " << key << "=" << value;
        EXPECT_EQ(ReadFile(input), original) << "the input is never written";
    }
}

// ffmpeg keeps its chapters in a text track, itself a data stream: the
// chapters and their titles come back, the GPS track and the title do not.
TEST(Remux, KeepsChaptersAndTheirTitles) {
    TempDir dir;
    const std::string track = CopyFixture("track.mp4", dir, "track.mp4");
    // With a time base of 1/1000 the numbers are milliseconds: START=500 and END=1000 come back
    // from ffprobe as 0.500000-1.000000.
    WriteFile(dir / "chapters.txt",
              ";FFMETADATA1\ntitle=Secret title\n"
              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=500\ntitle=Start\n"
              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=500\nEND=1000\ntitle=End\n");
    const std::string input = dir / "chaptered.mov";
    // Streams come from the track, the title and the chapters from the text file. The command's
    // result is not looked at; the assertions on the input below would catch a failed build.
    Capture("ffmpeg -nostdin -v error -i " + ShellQuote(track) + " -i " + ShellQuote(dir / "chapters.txt") +
            " -map 0 -map_metadata 1 -map_chapters 1 -c copy -f mov " + ShellQuote(input));
    const json before = probe(input);
    ASSERT_EQ(chapters(before), (std::vector<std::string>{"0.000000-0.500000 Start", "0.500000-1.000000 End"}));
    ASSERT_EQ(before["format"]["tags"].value("title", ""), "Secret title");
    ASSERT_EQ(gpsFixes(input), 20);

    const std::string output = dir / "clean.mov";
    ASSERT_TRUE(RemoveDataTracks(Context::Background(), realFfmpeg(), input, output, 0).ok());
    const json after = probe(output);
    EXPECT_EQ(chapters(after), chapters(before));
    EXPECT_FALSE(after["format"].value("tags", json::object()).contains("title"));
    const std::vector<std::string> facts = playbackFacts(after);
    // Only gpmd is counted, because the chapters' own text track may still be listed as a data
    // stream.
    EXPECT_EQ(std::count(facts.begin(), facts.end(), "data gpmd"), 0);
    EXPECT_EQ(gpsFixes(output), 0);
    EXPECT_EQ(packetHashes(output), packetHashes(input));
}

// Every failure says why, with the kind the code acts on, and leaves no output.
TEST(Remux, AFailedRunLeavesNoOutput) {
    TempDir dir;
    const std::string video = CopyFixture("track.mp4", dir, "track.mp4");
    WriteFile(dir / "garbage.mp4", std::string(5000, '\x7f'));
    WriteFile(dir / "empty.mp4", "");
    const Context live = Context::Background();
    // Cancelled before any run starts, so this case does not depend on timing.
    auto [cancelled, cancel] = Context::WithCancel(live);
    cancel();
    struct Case {
        std::string name, ffmpeg, input;
        const Context& ctx;
        ErrorKind kind;
        std::string message;  // the whole message, or its start for ffmpeg's own words
        std::string reason;   // ffmpeg's words, within the message
    } cases[] = {
        {"not installed", "", video, live, ErrorKind::SpawnFailed,
         "ffmpeg is not installed: the video's timed metadata tracks cannot be removed", ""},
        {"missing program", "/nonexistent/ffmpeg", video, live, ErrorKind::SpawnFailed,
         "could not start ffmpeg at /nonexistent/ffmpeg: No such file or directory", ""},
        {"cancelled", "/usr/bin/ffmpeg", video, cancelled, ErrorKind::Cancelled, "the video's rewrite was cancelled",
         ""},
        {"garbage", "/usr/bin/ffmpeg", dir / "garbage.mp4", live, ErrorKind::ExitStatus,
         "ffmpeg could not rewrite the video: ", "Invalid data found when processing input"},
        {"empty", "/usr/bin/ffmpeg", dir / "empty.mp4", live, ErrorKind::ExitStatus,
         "ffmpeg could not rewrite the video: ", "Invalid data found when processing input"},
        {"missing input", "/usr/bin/ffmpeg", dir / "gone.mp4", live, ErrorKind::ExitStatus,
         "ffmpeg could not rewrite the video: ", "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FfmpegTool tool;
        tool.Path = c.ffmpeg;
        const std::string output = dir / "out.mp4";
        const Status status = RemoveDataTracks(c.ctx, tool, c.input, output, 12000);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.Kind(), c.kind);
        // An empty reason means the whole message is fixed. Otherwise ffmpeg's words follow a
        // fixed start, and only that start, one phrase and the absence of a line break are
        // checked.
        if (c.reason.empty()) {
            EXPECT_EQ(status.message(), c.message);
        } else {
            EXPECT_EQ(status.message().rfind(c.message, 0), 0u) << status.message();
            EXPECT_NE(status.message().find(c.reason), std::string::npos) << status.message();
            EXPECT_EQ(status.message().find('\n'), std::string::npos) << "one line: " << status.message();
        }
        EXPECT_FALSE(std::filesystem::exists(output));
    }
}

// ffmpeg never writes over a file: the name's owner keeps it as it was.
TEST(Remux, AnExistingOutputIsNeitherReplacedNorRemoved) {
    TempDir dir;
    const std::string video = CopyFixture("track.mp4", dir, "track.mp4");
    const std::string output = dir / "taken.mp4";
    WriteFile(output, "someone else's file");
    const Status status = RemoveDataTracks(Context::Background(), realFfmpeg(), video, output, 12000);
    ASSERT_FALSE(status.ok());
    // The kind shows that ffmpeg itself ran and refused, so the clean-up after a failed run must
    // tell an output it made from one that was already there.
    EXPECT_EQ(status.Kind(), ErrorKind::ExitStatus);
    EXPECT_NE(status.message().find("already exists"), std::string::npos) << status.message();
    EXPECT_EQ(ReadFile(output), "someone else's file");
}

// A run stopped halfway (the real ffmpeg is too quick on the fixtures to be
// caught): the stand-in writes part of its output, then hangs.
TEST(Remux, AStoppedRunRemovesItsPartialOutput) {
    TempDir dir;
    // The loop leaves the last argument, the output, in last, and the expansion strips its file:
    // prefix to get a plain path. exec puts sleep in the shell's place, so that ending the started
    // process ends the sleep as well.
    const std::string fake = WriteScript(dir / "ffmpeg", R"(for a in "$@"; do last="$a"; done
printf partial > "${last#file:}"; exec sleep 30)");
    const std::string output = dir / "out.mp4";
    struct Case {
        std::string name;
        bool cancel;
        ErrorKind kind;
        std::string message;
    } cases[] = {
        {"cancelled", true, ErrorKind::Cancelled, "the video's rewrite was cancelled"},
        {"timed out", false, ErrorKind::TimedOut, "ffmpeg timed out after 1 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FfmpegTool tool;
        tool.Path = fake;
        // The cancelled case gets 60 s so that the limit does not strike first. The other gets 1
        // s, with nothing added per megabyte, which gives the exact "after 1 s" of the message.
        tool.Limits.Base = std::chrono::seconds(c.cancel ? 60 : 1);
        tool.Limits.PerMegabyte = {};
        auto [ctx, cancel] = Context::WithCancel(Context::Background());
        std::thread canceller([&, cancel = cancel] {
            if (!c.cancel) return;
            // Waits for the partial output so that there is something to remove. After 500 tries
            // of 10 ms, about 5 s, it cancels anyway instead of waiting forever for a missing
            // file.
            for (int i = 0; i < 500 && !std::filesystem::exists(output); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            cancel();
        });
        const Status status = RemoveDataTracks(ctx, tool, dir / "in.mp4", output, 0);
        // Joined before the first assertion: ASSERT_FALSE returns on failure, and destroying a
        // thread that is still joinable ends the program.
        canceller.join();
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.Kind(), c.kind);
        EXPECT_EQ(status.message(), c.message);
        EXPECT_FALSE(std::filesystem::exists(output));
    }
}

TEST(Remux, FindsFfmpegByTheVariableThenTheSystemFolders) {
    TempDir dir;
    const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    const char* savedVariable = std::getenv("NIMBREL_FFMPEG_PATH");
    // The text is copied because a later setenv may invalidate the pointer, which from then on
    // only tells an unset variable from one that was set, even to nothing.
    const std::string saved = savedVariable ? savedVariable : "";
    // A program of that name early in the search path is never the one chosen.
    WriteScript(dir / "ffmpeg", "exit 0");
    ::setenv("PATH", (dir.path().string() + ":" + savedPath).c_str(), 1);
    ASSERT_EQ(::access("/usr/bin/ffmpeg", X_OK), 0) << "the tests run where Debian's ffmpeg is installed";
    // A full path in the variable is taken as it stands: the test puts no program at /opt/own.
    // Unset and empty both lead to the system folder, while a bare name gives an empty path and no
    // fallback.
    struct Case {
        std::optional<std::string> variable;
        std::string found;
    } cases[] = {
        {"/opt/own/ffmpeg", "/opt/own/ffmpeg"},
        {std::nullopt, "/usr/bin/ffmpeg"},
        {"", "/usr/bin/ffmpeg"},
        {"ffmpeg", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable.value_or("(unset)"));
        if (c.variable)
            ::setenv("NIMBREL_FFMPEG_PATH", c.variable->c_str(), 1);
        else
            ::unsetenv("NIMBREL_FFMPEG_PATH");
        EXPECT_EQ(FindFfmpeg().Path, c.found);
    }
    ::setenv("PATH", savedPath.c_str(), 1);
    if (savedVariable)
        ::setenv("NIMBREL_FFMPEG_PATH", saved.c_str(), 1);
    else
        ::unsetenv("NIMBREL_FFMPEG_PATH");
}

}  // namespace
}  // namespace nimbrel::cleaner
