#include "support/sample_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "exiftool/locate.hpp"
#include "package/zip_archive.hpp"
#include "support/process.hpp"

namespace nimbrel::bench {

namespace {

namespace fs = std::filesystem;

// ImageMagick's own program: a stand-in "convert" may come first on PATH.
constexpr const char* kConvert = "/usr/bin/convert";
// Debian's programs, for the same reason.
constexpr const char* kFfmpeg = "/usr/bin/ffmpeg";
constexpr const char* kFfprobe = "/usr/bin/ffprobe";
constexpr const char* kPython = "/usr/bin/python3";

struct Generated {
    const char* name;
    const char* size;
};
// Noise barely compresses: these come out at about 0.2, 1.2 and 2.4 MB.
constexpr std::array<Generated, 3> kGenerated = {{
    {"noise-small.jpg", "640x480"},
    {"noise-medium.jpg", "1600x1200"},
    {"noise-large.jpg", "2400x1600"},
}};

// One slot per file, in turn: a fixture, or "@" and a generated JPEG.
constexpr std::array<const char*, 20> kRotation = {
    "photo.jpg",      "portrait.jpg",      "@noise-small.jpg", "place.jpg",    "photo.png",
    "makernotes.jpg", "@noise-medium.jpg", "photo.tif",        "srgb.jpg",     "photo.webp",
    "portrait.jpg",   "@noise-large.jpg",  "photo.heic",       "portrait.png", "photo.jpg",
    "portrait.tif",   "@noise-small.jpg",  "portrait.webp",    "doc.pdf",      "portrait.heic",
};

struct Camera {
    const char* make;
    const char* model;
};
constexpr std::array<Camera, 6> kCameras = {{
    {"Canon", "Canon EOS 5D Mark IV"},
    {"NIKON CORPORATION", "NIKON D750"},
    {"SONY", "ILCE-7M3"},
    {"Apple", "iPhone 13 Pro"},
    {"FUJIFILM", "X-T4"},
    {"samsung", "SM-G991B"},
}};
constexpr std::array<const char*, 4> kSoftware = {"Adobe Photoshop 24.1 (Windows)", "GIMP 2.10.34", "Lightroom 6.0",
                                                  "darktable 4.2.1"};

std::string fixturePath(const std::string& name) { return std::string(NIMBREL_SOURCE_DIR) + "/tests/fixtures/" + name; }

std::string run(const std::vector<std::string>& argv) {
    auto done = RunCaptured(argv);
    if (!done) return done.message();
    if (done->status != 0) return argv[0] + " exited with " + std::to_string(done->status) + ": " + done->err;
    return "";
}

// The generated JPEGs, with the tags of the photo fixture; empty when
// ImageMagick is missing (the photo fixture then takes their place).
std::string makeGenerated(const std::string& exiftool, const std::string& folder, std::string& note) {
    if (::access(kConvert, X_OK) != 0) {
        note = "no " + std::string(kConvert) + ": photo.jpg instead of generated JPEGs";
        return "";
    }
    std::vector<std::string> tagging = {
        exiftool, "-q", "-overwrite_original", "-tagsfromfile", fixturePath("photo.jpg"), "-all:all"};
    for (const auto& g : kGenerated) {
        const std::string path = folder + "/" + g.name;
        // Noise compresses as badly as a photo, so the files have a photo's size.
        if (auto failed = run({kConvert, "-size", g.size, "xc:gray", "+noise", "Random", "-quality", "85", path});
            !failed.empty())
            return failed;
        tagging.push_back(path);
    }
    note = "generated JPEGs of 640x480, 1600x1200 and 2400x1600";
    return run(tagging);
}

std::string sampleName(int i, const std::string& ext) {
    char name[64];
    // Every tenth name has a space and non-ASCII letters, as real folders do.
    std::snprintf(name, sizeof name, i % 10 == 9 ? "Urlaub Sch\xc3\xb6neck %04d" : "file-%04d", i + 1);
    return name + ext;
}

// Tags of file `i`, as lines of an ExifTool argument file.
void writeTags(std::ofstream& args, int i, const std::string& path) {
    const Camera& camera = kCameras[static_cast<size_t>(i) % kCameras.size()];
    const std::string who = "Photographer " + std::to_string(i + 1);
    std::string description;
    const int length = (i * 97) % 2000;
    while (static_cast<int>(description.size()) < length)
        description += "A quiet morning by the lake, seen from the old pier. ";
    description.resize(static_cast<size_t>(length));
    char position[128];
    std::snprintf(position, sizeof position,
                  "-GPSLatitude=%.4f\n-GPSLatitudeRef=%s\n-GPSLongitude=%.4f\n-GPSLongitudeRef=%s",
                  10 + (i * 7 % 700) / 10.0, i % 2 ? "S" : "N", (i * 13 % 1700) / 10.0, i % 3 ? "E" : "W");
    char date[64];
    std::snprintf(date, sizeof date, "-DateTimeOriginal=2023:%02d:%02d 10:%02d:00", 1 + i % 12, 1 + i % 28, i % 60);
    args << "-overwrite_original\n"
         << "-Artist=" << who << "\n-XMP-dc:Creator=" << who << "\n-Copyright=(c) 2023 Studio " << i % 13
         << "\n-Make=" << camera.make << "\n-Model=" << camera.model
         << "\n-Software=" << kSoftware[static_cast<size_t>(i) % kSoftware.size()] << "\n"
         << position << "\n"
         << date << "\n-UserComment=Shot " << i + 1 << "\n";
    if (!description.empty()) args << "-ImageDescription=" << description << "\n";
    for (int k = 0; k <= i % 5; ++k) args << "-XMP-dc:Subject=keyword " << k + 1 << "\n";
    if (fs::path(path).extension() == ".pdf") args << "-PDF:Author=" << who << "\n";
    args << path << "\n-execute\n";
}

}  // namespace

Result<SampleSet> MakeSampleFiles(const std::string& exiftool, const std::string& work, int count) {
    const std::string bases = work + "/bases";
    const std::string files = work + "/files";
    std::error_code ec;
    for (const auto& folder : {bases, files})
        if (fs::create_directories(folder, ec); ec) return MakeError("cannot create " + folder + ": " + ec.message());

    SampleSet set;
    if (auto failed = makeGenerated(exiftool, bases, set.mix); !failed.empty())
        return MakeError("cannot generate JPEGs: " + failed);
    const bool generated = fs::exists(bases + "/" + kGenerated[0].name);

    const std::string argFile = work + "/tags.args";
    std::ofstream args(argFile);
    std::map<std::string, int> byType;
    for (int i = 0; i < count; ++i) {
        const std::string slot = kRotation[static_cast<size_t>(i) % kRotation.size()];
        const bool isGenerated = slot[0] == '@';
        const std::string source =
            isGenerated ? (generated ? bases + "/" + slot.substr(1) : fixturePath("photo.jpg")) : fixturePath(slot);
        const std::string ext = fs::path(source).extension().string();
        const std::string path = files + "/" + sampleName(i, ext);
        fs::copy_file(source, path, fs::copy_options::overwrite_existing, ec);
        if (ec) return MakeError("cannot copy " + source + ": " + ec.message());
        writeTags(args, i, path);
        set.paths.push_back(path);
        ++byType[ext];
    }
    args.close();
    if (!args) return MakeError("cannot write " + argFile);
    // One process for every file; a tag a format cannot hold is only a warning.
    if (auto done = RunCaptured({exiftool, "-q", "-q", "-@", argFile}); !done) return done.error();

    std::string mix;
    for (const auto& [ext, n] : byType) mix += (mix.empty() ? "" : ", ") + std::to_string(n) + " " + ext;
    set.mix = mix + "; " + set.mix;
    for (const auto& path : set.paths) set.bytes += static_cast<int64_t>(fs::file_size(path, ec));
    return set;
}

std::optional<std::pair<std::string, SampleSet>> PrepareSamples(const ScratchDir& work, int count) {
    const auto exiftool = exiftool::Locate();
    if (!exiftool) {
        std::fprintf(stderr, "Error: %s\n", exiftool.message().c_str());
        return std::nullopt;
    }
    if (work.path().empty()) {
        std::fprintf(stderr, "Error: cannot create a scratch folder\n");
        return std::nullopt;
    }
    auto samples = MakeSampleFiles(*exiftool, work.path(), count);
    if (!samples) {
        std::fprintf(stderr, "Error: %s\n", samples.message().c_str());
        return std::nullopt;
    }
    return std::make_pair(*exiftool, std::move(*samples));
}

namespace {

// A linear congruential step (the constants of Numerical Recipes).
uint32_t nextRandom(uint32_t state) { return state * 1664525u + 1013904223u; }

// Paragraphs of words from a fixed generator: text that compresses as prose
// does (about three to one), so a document of some hundred kilobytes holds a
// few hundred kilobytes more of XML.
std::string paragraphs(int count, const std::string& open, const std::string& close, uint32_t state) {
    static const char* const kWords[] = {"quarry", "gravel",  "permit", "survey",  "culvert",     "tonnage",
                                         "north",  "western", "phase",  "licence", "board",       "haulage",
                                         "ledger", "slope",   "drain",  "fence",   "weighbridge", "site"};
    std::string out;
    for (int p = 0; p < count; ++p) {
        out += open;
        for (int w = 0; w < 60; ++w) {
            state = nextRandom(state);
            out += kWords[(state >> 16) % (sizeof kWords / sizeof *kWords)];
            out += w % 11 == 10 ? ". " : " ";
            if (w % 7 == 3) out += std::to_string(state % 1000) + " ";
        }
        out += close;
    }
    return out;
}

// A copy of the fixture `name` whose main part holds `count` more paragraphs,
// written by the package writer, for documents of ordinary size.
Status writeLonger(const std::string& name, const fs::path& to, int count) {
    auto source = package::Archive::Open(fixturePath(name));
    if (!source) return source.error();
    const bool word = name.ends_with(".docx");
    const std::string part = word ? "word/document.xml" : "content.xml";
    auto xml = source->Read(part);
    if (!xml) return xml.error();
    const std::string anchor = word ? "<w:sectPr" : "</office:text>";
    const auto at = xml->rfind(anchor);
    if (at == std::string::npos) return MakeError(name + ": no " + anchor + " in " + part);
    xml->insert(at, word ? paragraphs(count, "<w:p><w:r><w:t>", "</w:t></w:r></w:p>", 7)
                         : paragraphs(count, "<text:p>", "</text:p>", 11));
    return package::WritePackage(*source, {{part, {package::EntryChange::Kind::Replace, std::move(*xml)}}}, {},
                                 to.string());
}

}  // namespace

Result<SampleSet> MakeDocumentFiles(const std::string& work, int count) {
    static const std::vector<std::string> kDocuments = {"report.docx", "budget.xlsx", "deck.pptx",
                                                        "notes.odt",   "figures.ods", "talk.odp"};
    const fs::path folder = fs::path(work) / "documents";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return MakeError("could not make " + folder.string() + ": " + ec.message());
    SampleSet set;
    std::map<std::string, int> kinds;
    for (int i = 0; i < count; ++i) {
        const std::string& name = kDocuments[static_cast<size_t>(i) % kDocuments.size()];
        const fs::path from = fixturePath(name);
        const fs::path to = folder / (std::to_string(i) + "-" + name);
        fs::copy_file(from, to, ec);
        if (ec) return MakeError("could not copy " + from.string() + ": " + ec.message());
        set.paths.push_back(to.string());
        set.bytes += static_cast<int64_t>(fs::file_size(to));
        ++kinds[fs::path(name).extension().string()];
    }
    // Documents of an ordinary length: a report and notes of some forty to
    // a hundred pages (a few hundred kilobytes of XML), one in four of the set.
    for (int i = 0; i < std::max(count / 4, 2); ++i) {
        const std::string name = i % 2 == 0 ? "report.docx" : "notes.odt";
        const fs::path to = folder / ("long-" + std::to_string(i) + "-" + name);
        if (Status written = writeLonger(name, to, 250 + 100 * (i % 5)); !written) return written.error();
        set.paths.push_back(to.string());
        set.bytes += static_cast<int64_t>(fs::file_size(to));
        ++kinds["long " + fs::path(name).extension().string()];
    }
    for (const auto& [ext, n] : kinds) set.mix += (set.mix.empty() ? "" : ", ") + std::to_string(n) + " " + ext;
    return set;
}

Result<VideoFiles> MakeVideoFiles(const std::string& exiftool, const std::string& work) {
    for (const char* tool : {kFfmpeg, kPython})
        if (::access(tool, X_OK) != 0) return MakeError(std::string("the video set needs ") + tool);
    const fs::path folder = fs::path(work) / "videos";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return MakeError("could not make " + folder.string() + ": " + ec.message());
    VideoFiles set{.Plain = (folder / "phone.mp4").string(), .Track = (folder / "phone-gps-track.mp4").string()};
    const std::string samples = (folder / "gps.gpmf").string();
    // The GPS samples go through ffmpeg's raw data reader, which splits them
    // wrongly past its 32 KB buffer: 42 samples of 240 bytes stay under it.
    const std::string seconds = "10.5";

    // Noise keeps the encoder from compressing the pattern away: about 10 MB
    // a second at this quality, made in about ten seconds on two cores.
    const std::string pattern = "testsrc=size=1280x720:rate=30:duration=" + seconds;
    const std::string tone = "sine=frequency=440:sample_rate=48000:duration=" + seconds;
    if (auto failed = run({kFfmpeg, "-nostdin", "-v",   "error",     "-y",
                           "-f",    "lavfi",    "-i",   pattern,     "-f",
                           "lavfi", "-i",       tone,   "-vf",       "noise=alls=11:allf=t",
                           "-c:v",  "mpeg4",    "-q:v", "3",         "-c:a",
                           "aac",   "-b:a",     "128k", "-shortest", set.Plain});
        !failed.empty())
        return MakeError("cannot encode the video: " + failed);

    auto track = RunCaptured({kPython, std::string(NIMBREL_SOURCE_DIR) + "/scripts/make-video-fixtures.py",
                              "--gps-track", samples, seconds});
    if (!track) return track.error();
    if (track->status != 0) return MakeError("cannot write the GPS samples: " + track->err);
    std::istringstream sizes(track->out);
    int sampleBytes = 0;
    std::string sampleSeconds;
    if (!(sizes >> sampleBytes >> sampleSeconds) || sampleBytes <= 0)
        return MakeError("the GPS sample writer printed \"" + track->out + "\"");
    // A 'gpmd' data track, one sample per packet: only the QuickTime muxer
    // takes that tag, and the MP4 brand keeps it an MP4 file.
    const std::string packet = std::to_string(sampleBytes);
    const std::string timing = "setts=ts=N*" + sampleSeconds + "/TB:duration=" + sampleSeconds + "/TB";
    if (auto failed = run(
            {kFfmpeg, "-nostdin", "-v",    "error", "-y",  "-i",     set.Plain, "-f",     "data", "-raw_packet_size",
             packet,  "-i",       samples, "-map",  "0",   "-map",   "1",       "-c",     "copy", "-tag:d:0",
             "gpmd",  "-bsf:d",   timing,  "-f",    "mov", "-brand", "mp42",    set.Track});
        !failed.empty())
        return MakeError("cannot add the GPS track: " + failed);

    if (auto failed = run({exiftool, "-q", "-q", "-overwrite_original", "-Keys:GPSCoordinates=48.8584, 2.2945, 35",
                           "-Keys:CreationDate=2023:06:01 10:20:30+02:00", "-UserData:Make=Apple",
                           "-UserData:Model=iPhone 12", "-XMP-dc:Creator=Jane Doe", set.Plain, set.Track});
        !failed.empty())
        return MakeError("cannot tag the videos: " + failed);
    set.PlainBytes = static_cast<int64_t>(fs::file_size(set.Plain, ec));
    set.TrackBytes = static_cast<int64_t>(fs::file_size(set.Track, ec));
    return set;
}

Result<int64_t> LoopVideo(const std::string& from, const std::string& to, int64_t bytes) {
    // ExifTool writes no QuickTime atom of 2 GiB or more; the room left covers the header.
    constexpr int64_t kMostBytes = (int64_t{1} << 31) - (int64_t{16} << 20);
    std::error_code ec;
    const auto size = static_cast<int64_t>(fs::file_size(from, ec));
    if (ec || size <= 0) return MakeError("cannot read the size of " + from);
    const int64_t wanted = std::min(bytes, kMostBytes);
    const int64_t times = std::max<int64_t>(1, std::min((wanted + size / 2) / size, kMostBytes / size));
    auto probe = RunCaptured({kFfprobe, "-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", from});
    if (!probe) return probe.error();
    if (probe->status != 0) return MakeError("ffprobe could not read " + from + ": " + probe->err);
    // A data track takes the QuickTime muxer, the only one that keeps the
    // 'gpmd' tag, and the MP4 brand keeps it an MP4 file.
    const bool dataTrack = probe->out.find("data") != std::string::npos;
    std::vector<std::string> argv = {
        kFfmpeg, "-nostdin", "-v",   "error", "-y", "-stream_loop", std::to_string(times - 1),
        "-i",    from,       "-map", "0",     "-c", "copy"};
    if (dataTrack)
        argv.insert(argv.end(), {"-tag:d", "gpmd", "-f", "mov", "-brand", "mp42"});
    else
        argv.insert(argv.end(), {"-f", "mp4"});
    argv.push_back(to);
    if (auto failed = run(argv); !failed.empty()) return MakeError("cannot loop the video: " + failed);
    const int fd = ::open(to.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return MakeError("cannot open " + to);
    const bool flushed = ::fdatasync(fd) == 0;
    ::close(fd);
    if (!flushed) return MakeError("cannot flush " + to + " to disk");
    const auto made = static_cast<int64_t>(fs::file_size(to, ec));
    if (ec) return MakeError("cannot read the size of " + to);
    return made;
}

}  // namespace nimbrel::bench
