#pragma once
// The files the benchmarks work on, made at the start of each run.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "support/bench_support.hpp"

namespace nimbrel::bench {

struct SampleSet {
    std::vector<std::string> paths;
    int64_t bytes = 0;
    std::string mix;  // "11 .jpg, 2 .png, ...", and how the big JPEGs were made
};

// `count` files in `work`/files: in turn, copies of the project's photo and
// document fixtures (JPEG, PNG, TIFF, WebP, HEIC, PDF) and generated JPEGs of
// a few hundred kilobytes to a few megabytes, each then given tags of its own
// (author, camera, position, software, comments of varied length) by one
// ExifTool process. Some names hold spaces and non-ASCII letters.
[[nodiscard]] Result<SampleSet> MakeSampleFiles(const std::string& exiftool, const std::string& work, int count);

// `count` copies, in turn, of the project's Office and OpenDocument fixtures
// (a Word report, a workbook, a slide deck and their OpenDocument kin, each
// with comments, tracked changes, people, printers and custom properties) in
// `work`/documents, and a quarter as many longer copies of the report and the
// notes, of tens of pages.
[[nodiscard]] Result<SampleSet> MakeDocumentFiles(const std::string& work, int count);

// A phone video of about 100 MB in `work`/videos: 10.5 s of ffmpeg's test
// pattern with noise (1280x720, 30 frames a second, MPEG-4 part 2) and a
// tone (AAC), with what a phone writes where a phone writes it (the place and
// the local date in Keys, make and model in UserData, the owner in XMP); and
// the same video with a timed GPS track of 42 samples of five fixes, the
// samples written by scripts/make-video-fixtures.py.
struct VideoFiles {
    std::string Plain;
    std::string Track;
    int64_t PlainBytes = 0;
    int64_t TrackBytes = 0;
};
[[nodiscard]] Result<VideoFiles> MakeVideoFiles(const std::string& exiftool, const std::string& work);

// The video `from` played over and over as `to`, of about `bytes` (never past
// 2 GiB, beyond which ExifTool refuses to write a QuickTime atom), every
// stream copied as it is: a timed GPS track keeps its 'gpmd' samples, looped
// with the rest. Made in the time it takes to write it, then flushed to disk,
// so that the writing is over before anything is timed. Returns its size.
[[nodiscard]] Result<int64_t> LoopVideo(const std::string& from, const std::string& to, int64_t bytes);

// ExifTool located and `count` sample files made in `work`; nothing, after
// saying why on standard error, when either fails.
[[nodiscard]] std::optional<std::pair<std::string, SampleSet>> PrepareSamples(const ScratchDir& work, int count);

}  // namespace nimbrel::bench
