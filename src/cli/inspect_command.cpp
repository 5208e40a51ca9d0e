/*
 * Runs the inspect command: QueuePaths hands the paths to the service, and the records are then
 * read back with GetFiles and printed as JSON or as a table. Names, paths, values and messages
 * pass through OneLine on their way into the table, so none can break a row. The exit status is
 * worked out last, so one failed file does not keep the others from being printed.
 */
#include <cstdio>

#include "app/counted.hpp"
#include "cli/commands.hpp"
#include "cli/messages.hpp"
#include "cli/table.hpp"
#include "cli/terminal_text.hpp"
#include "model/json_records.hpp"

namespace nimbrel::cli {

namespace {

constexpr const char* kIndent = "    ";

// A missing list and an empty one both give "-", so the column is never blank.
std::string joined(const std::optional<std::vector<model::Category>>& categories) {
    if (!categories || categories->empty()) return "-";
    std::string out;
    for (const auto& category : *categories) out += (out.empty() ? "" : ",") + category;
    return out;
}

Row fileRow(const model::FileEntry& file) {
    return {OneLine(file.Name), file.Status, app::GroupedNumber(file.MetadataCount()), joined(file.Sensitive)};
}

std::string entryTable(const model::FileEntry& file) {
    // The caller still adds a line feed, so a verbose listing gets an empty line after a file
    // without entries.
    if (!file.Metadata || file.Metadata->empty()) return "";
    std::vector<Row> rows = {{"GROUP", "TAG", "LABEL", "CATEGORY", "VALUE"}};
    for (const auto& entry : *file.Metadata)
        rows.push_back(
            {OneLine(entry.Group), OneLine(entry.Tag), OneLine(entry.Label), entry.Category, OneLine(entry.Value)});
    return FormatTable(rows, kIndent);
}

void printTable(const std::vector<model::FileEntryPtr>& files, bool verbose) {
    if (files.empty()) {
        PrintMessage("No supported files found.");
        return;
    }
    std::vector<Row> rows = {{"NAME", "STATUS", "ENTRIES", "SENSITIVE"}};
    // A first pass, only to measure: the widths must be known before the first row is written, and
    // the notes between the rows must not affect them.
    for (const auto& file : files) rows.push_back(fileRow(*file));
    const auto widths = ColumnWidths(rows);
    std::string out = FormatRow(rows[0], widths);
    for (const auto& file : files) {
        out += FormatRow(fileRow(*file), widths);
        if (verbose) out += std::string(kIndent) + "path: " + OneLine(file->Path) + "\n";
        if (!file->Error.empty()) out += std::string(kIndent) + "error: " + OneLine(file->Error) + "\n";
        if (!file->InspectOnlyReason.empty())
            out += std::string(kIndent) + "inspect only: " + OneLine(file->InspectOnlyReason) + "\n";
        if (!file->ReadWarning.empty()) out += std::string(kIndent) + "warning: " + OneLine(file->ReadWarning) + "\n";
        if (!file->CleanError.empty()) out += std::string(kIndent) + "clean error: " + OneLine(file->CleanError) + "\n";
        if (verbose) out += entryTable(*file) + "\n";
    }
    // Written in one piece and not as a format string, so a '%' in a file name prints as it is.
    std::fputs(out.c_str(), stdout);
}

}  // namespace

int RunInspect(app::App& app, ServiceEvents& events, const std::vector<std::string>& paths,
               const InspectOptions& options) {
    const auto queued = QueuePaths(app, events, paths);
    // No message here: QueuePaths has already printed the service's.
    if (!queued) return kExitUsage;
    if (queued->NoneReadable) return kExitFailed;
    const auto files = app.GetFiles();
    if (options.Json)
        std::printf("%s\n", model::ToJson(files).c_str());
    else
        printTable(files, options.Verbose);
    // Looks at what the service holds after queueing; a path that never became a record is covered
    // by Unread below.
    for (const auto& file : files)
        if (file->Status == model::file_status::kError) return kExitFailed;
    return queued->Unread ? kExitFailed : kExitOk;
}

}  // namespace nimbrel::cli
