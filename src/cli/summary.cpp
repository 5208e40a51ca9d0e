#include "cli/summary.hpp"

#include "cli/terminal_text.hpp"

namespace nimbrel::cli {

namespace {

// ExifTool's messages can span lines: continuation lines are indented so that
// only a file's own line starts at the margin, and no name can fake one.
constexpr const char* kContinued = "    ";

std::string text(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

int64_t number(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

bool succeeded(const nlohmann::json& result) {
    const auto it = result.find("success");
    return it != result.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

std::string SummariseCleanResults(const nlohmann::json& results, const std::vector<model::FileEntryPtr>& files) {
    int64_t count = 0;
    int64_t ok = 0;
    std::string failures;
    if (results.is_array()) {
        count = static_cast<int64_t>(results.size());
        for (const auto& result : results) {
            if (!result.is_object()) continue;
            if (succeeded(result)) {
                ++ok;
                continue;
            }
            const std::string id = text(result, "fileId");
            std::string name = id;
            for (const auto& file : files)
                if (file && file->ID == id) {
                    name = file->Name;
                    break;
                }
            const std::string error = text(result, "error");
            if (!failures.empty()) failures += " | ";
            failures += OneLine(name) + ": " + EscapedLines(error.empty() ? "Cleaning failed" : error, kContinued);
        }
    }
    std::string message =
        "Cleaning finished: " + std::to_string(ok) + "/" + std::to_string(count) + " file(s) succeeded.";
    return message + " " + (failures.empty() ? std::string("Inspector and reports show the cleaned files.") : failures);
}

std::string DescribeCleanResult(const nlohmann::json& result, const std::string& name) {
    if (!succeeded(result)) {
        const std::string error = text(result, "error");
        return OneLine(name) + ": failed: " + EscapedLines(error.empty() ? "Cleaning failed" : error, kContinued);
    }
    std::string line = OneLine(name) + ": cleaned, " + std::to_string(number(result, "beforeCount")) + " -> " +
                       std::to_string(number(result, "afterCount")) + " entries";
    if (const std::string backup = text(result, "backupPath"); !backup.empty())
        line += ", in place (backup " + OneLine(backup) + ")";
    else if (const std::string output = text(result, "outputPath"); !output.empty())
        line += ", written to " + OneLine(output);
    return line;
}

}  // namespace nimbrel::cli
