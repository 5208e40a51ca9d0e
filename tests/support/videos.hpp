#pragma once
// Readers of video files other than Nimbrel, for judging inspections and
// cleans: ExifTool run directly, ffprobe and ffmpeg's stream hash, and what the
// fixture script wrote into each fixture (tests/fixtures/videos.json).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace nimbrel::testing {

inline std::string FfmpegPath() { return NIMBREL_TEST_FFMPEG; }
inline std::string FfprobePath() { return NIMBREL_TEST_FFPROBE; }

// What the fixture script wrote: per fixture its streams, its timed tracks and
// its secrets by category ({"tag": "Keys:Make", "value": "Apple"}; a group
// "Track*" stands for every track).
inline nlohmann::json VideoPromises() {
    std::ifstream in(Fixture("videos.json"));
    return nlohmann::json::parse(in);
}

// The header dates of a video whose dates were cleared read as this.
inline const std::string kZeroDate = "0000:00:00 00:00:00";

// Whether "Group:Tag" matches a promise's tag, whose group may end in '*'.
inline bool KeyMatches(const std::string& pattern, const std::string& key) {
    const auto colon = pattern.rfind(':');
    const std::string group = pattern.substr(0, colon);
    const std::string tag = pattern.substr(colon + 1);
    const auto keyColon = key.rfind(':');
    if (keyColon == std::string::npos || key.substr(keyColon + 1) != tag) return false;
    const std::string keyGroup = key.substr(0, keyColon);
    if (!group.empty() && group.back() == '*') return keyGroup.rfind(group.substr(0, group.size() - 1), 0) == 0;
    return keyGroup == group;
}

// Every Group:Tag ExifTool prints for `path` with `options` (say "-n" or
// "-ee") and its value, repeated keys kept, read from its text output since
// its JSON keeps one value per key.
inline std::multimap<std::string, std::string> ExifToolValues(const std::string& path, const std::string& options) {
    std::istringstream lines(
        Capture(ShellQuote(ExifToolPath()) + " -G1 -a -s " + options + " -charset filename=utf8 " + ShellQuote(path)));
    std::multimap<std::string, std::string> out;
    std::string line;
    while (std::getline(lines, line)) {
        // "[Keys]          Make                            : Apple"
        const auto close = line.find(']');
        const auto sep = line.find(" : ");
        if (line.empty() || line[0] != '[' || close == std::string::npos || sep == std::string::npos) continue;
        const std::string group = line.substr(1, close - 1);
        std::istringstream tagPart(line.substr(close + 1, sep - close - 1));
        std::string tag;
        tagPart >> tag;
        out.emplace(group + ":" + tag, line.substr(sep + 3));
    }
    return out;
}

// The values of the keys matching a promise's tag.
inline std::vector<std::string> ValuesOf(const std::multimap<std::string, std::string>& values,
                                         const std::string& pattern) {
    std::vector<std::string> out;
    for (const auto& [key, value] : values)
        if (KeyMatches(pattern, key)) out.push_back(value);
    return out;
}

// "48.8584, 2.2945, 35" as the script wrote it and "48.8584 2.2945 35" as
// ExifTool prints it with -n are the same value.
inline std::string WithoutCommas(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ','), text.end());
    return text;
}

// How many GPS fixes ExifTool finds in the file's timed tracks.
inline int CountGpsFixes(const std::string& path) {
    std::istringstream lines(
        Capture(ShellQuote(ExifToolPath()) + " -ee -a -G3 -s -GPSLatitude -charset filename=utf8 " + ShellQuote(path)));
    int fixes = 0;
    std::string line;
    while (std::getline(lines, line))
        if (line.find(" GPSLatitude ") != std::string::npos) ++fixes;
    return fixes;
}

// ffmpeg's SHA-256 of every video and sound packet, stream by stream; fails
// the test when there is none, so that two unreadable files never compare equal.
inline std::string StreamHash(const std::string& path) {
    const auto hash = Capture(ShellQuote(FfmpegPath()) + " -nostdin -v error -i " + ShellQuote(path) +
                              " -map 0:v -map 0:a -c copy -f streamhash -hash sha256 - 2>/dev/null");
    if (hash.find("SHA256=") == std::string::npos) ADD_FAILURE() << "ffmpeg hashed no packet of " << path;
    return hash;
}

inline nlohmann::json Probe(const std::string& path) {
    const auto out = Capture(ShellQuote(FfprobePath()) + " -v error -show_streams -show_format -of json " +
                             ShellQuote(path) + " 2>/dev/null");
    auto doc = nlohmann::json::parse(out, nullptr, false);
    if (doc.is_discarded() || !doc.contains("streams")) {
        ADD_FAILURE() << "ffprobe could not read " << path;
        return nlohmann::json::object({{"streams", nlohmann::json::array()}, {"format", nlohmann::json::object()}});
    }
    return doc;
}

// What playback depends on, as ffprobe reads it: each video and sound stream's
// codec, size, duration and display rotation, and the file's duration. Data
// streams are left out: a clean may remove them.
inline std::string PlaybackShape(const std::string& path) {
    const auto doc = Probe(path);
    std::ostringstream out;
    for (const auto& stream : doc["streams"]) {
        const std::string type = stream.value("codec_type", "");
        if (type != "video" && type != "audio") continue;
        out << type << ' ' << stream.value("codec_name", "") << ' ' << stream.value("duration", "");
        if (type == "video") {
            int rotation = 0;
            for (const auto& side : stream.value("side_data_list", nlohmann::json::array()))
                if (side.value("side_data_type", "") == "Display Matrix") rotation = side.value("rotation", 0);
            out << ' ' << stream.value("width", 0) << 'x' << stream.value("height", 0) << " rotation " << rotation;
        }
        out << "; ";
    }
    out << "duration " << doc["format"].value("duration", "");
    return out.str();
}

// The codec tags of the data streams ffprobe lists ("gpmd" for a GoPro track).
inline std::vector<std::string> DataStreamTags(const std::string& path) {
    const auto doc = Probe(path);
    std::vector<std::string> tags;
    for (const auto& stream : doc["streams"])
        if (stream.value("codec_type", "") == "data") tags.push_back(stream.value("codec_tag_string", ""));
    return tags;
}

}  // namespace nimbrel::testing
