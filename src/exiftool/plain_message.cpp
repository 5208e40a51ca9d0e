#include "exiftool/plain_message.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

#include "base/strings.hpp"

namespace nimbrel::exiftool {

namespace {

struct Meaning {
    // A part of ExifTool's words, in lower case.
    std::string_view Says;
    std::string_view Plainly;
};

constexpr std::string_view kDamaged = "The file is damaged";
constexpr std::string_view kUnknownType = "ExifTool cannot read this type of file";
constexpr std::string_view kNotOpened = "The file could not be opened";
constexpr std::string_view kNotWritten = "The cleaned file could not be written";
constexpr std::string_view kOtherwise = "ExifTool could not process the file";

// In the order tried: the first match says what happened. "File format
// error" is ExifTool's word for content that breaks off or does not parse as
// the type it began as (a cut-off or overwritten JPEG), before the damage
// words that "format error" alone would match.
constexpr Meaning kMeanings[] = {
    {"file is empty", "The file is empty"},
    {"file format error", "The file is damaged or is not the type its name says"},
    {"unknown file type", kUnknownType},
    {"not a valid", kDamaged},
    {"corrupt", kDamaged},
    {"truncated", kDamaged},
    {"bad format", kDamaged},
    {"format error", kDamaged},
    {"error opening", kNotOpened},
    {"permission denied", kNotOpened},
    {"file not found", kNotOpened},
    {"can't write", kNotWritten},
    {"error writing", kNotWritten},
    {"error creating", kNotWritten},
    {"no space", kNotWritten},
    {"can't locate", "ExifTool is not installed properly"},
};

// What the persistent process's reader adds when the process died mid-command.
constexpr std::string_view kEnded = "process ended unexpectedly";
constexpr std::string_view kStopped = "ExifTool stopped unexpectedly";

constexpr std::string_view kErrorWord = "Error: ";
constexpr std::string_view kWarningWord = "Warning: ";

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// A warning about a tag named in the arguments that this file does not or
// cannot hold: nothing about the file's data.
bool aboutAbsentTag(std::string_view warning) {
    return (startsWith(warning, "Sorry, ") && contains(warning, " writable")) ||
           (startsWith(warning, "Tag '") && (contains(warning, "not defined") || contains(warning, "not supported"))) ||
           startsWith(warning, "No writable tags set");
}

// ExifTool ends a message with " - FILE"; the file is one Nimbrel named, by
// an absolute path or one that starts with "./".
std::string_view withoutFile(std::string_view words) {
    const size_t at = words.rfind(" - ");
    if (at == std::string_view::npos) return words;
    const std::string_view file = words.substr(at + 3);
    if (startsWith(file, "/") || startsWith(file, "./")) return words.substr(0, at);
    return words;
}

std::string_view plainly(std::string_view words) {
    const std::string folded = lower(words);
    for (const auto& meaning : kMeanings)
        if (contains(folded, meaning.Says)) return meaning.Plainly;
    return kOtherwise;
}

}  // namespace

std::string ExifToolWords(std::string_view printed) {
    std::vector<std::string> kept;
    size_t start = 0;
    while (start <= printed.size()) {
        size_t end = printed.find('\n', start);
        if (end == std::string_view::npos) end = printed.size();
        const std::string line = TrimSpace(printed.substr(start, end - start));
        start = end + 1;
        if (line.empty()) continue;
        const std::string_view view = line;
        if (startsWith(view, kErrorWord)) return std::string(withoutFile(TrimSpace(view.substr(kErrorWord.size()))));
        if (startsWith(view, kWarningWord)) {
            const std::string warning = TrimSpace(view.substr(kWarningWord.size()));
            if (!aboutAbsentTag(warning)) kept.emplace_back(withoutFile(warning));
            continue;
        }
        kept.emplace_back(withoutFile(view));
    }
    return kept.empty() ? std::string() : kept.front();
}

std::string PlainMessage(std::string_view printed, int64_t exitCode) {
    std::string words = ExifToolWords(printed);
    while (!words.empty() && words.back() == '.') words.pop_back();
    // A process that died says so whatever it printed first; its last words
    // are ExifTool's only when they are not the reader's own.
    if (contains(printed, kEnded)) {
        if (words.empty() || contains(words, kEnded)) return std::string(kStopped) + ".";
        return std::string(kStopped) + " (ExifTool: " + words + ").";
    }
    if (words.empty()) {
        const std::string how = exitCode >= 0 ? "it exited with code " + std::to_string(exitCode)
                                              : std::string("it stopped before it finished");
        return std::string(kOtherwise) + " (" + how + ").";
    }
    return std::string(plainly(words)) + " (ExifTool: " + words + ").";
}

}  // namespace nimbrel::exiftool
