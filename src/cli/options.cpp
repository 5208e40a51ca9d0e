#include "cli/options.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>

#include "app/catalog.hpp"
#include "base/paths.hpp"
#include "cli/terminal_text.hpp"
#include "scanner/catalog.hpp"
#include "settings/check.hpp"

namespace nimbrel::cli {

namespace {

// The categories a custom clean may name, in the order the window offers them.
std::vector<model::Category> customCategories() {
    std::vector<model::Category> names;
    for (const auto& row : scanner::Categories())
        if (row.Custom) names.push_back(row.Name);
    return names;
}

std::vector<model::Profile> profileNames() {
    std::vector<model::Profile> names;
    for (const auto& profile : app::Profiles()) names.push_back(profile.Name);
    return names;
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) text += (i == 0 ? std::string() : separator) + parts[i];
    return text;
}

const char* kInspectExit =
    "Exit status: 0 when no file has the status \"error\" (unsupported files are listed and do not count as "
    "failures), 1 when at least one file could not be inspected or a path or folder could not be read, 2 for a "
    "usage error or when ExifTool is not available.";
const char* kCleanExit =
    "Exit status: 0 when every file was cleaned, 1 when any file failed, a path or folder could not be read or the "
    "batch was interrupted (Ctrl+C cancels the files not yet cleaned; a second Ctrl+C quits at once with 130), 2 for "
    "a usage error or when ExifTool is not available.";
const char* kReportExit =
    "Exit status: 0 when the report was written, 1 when it could not be written or a path or folder could not be "
    "read, 2 for a usage error or when ExifTool is not available.";

// Paths reach the service as the window's dialogs and drops give them: full
// paths, so records and reports name files the same way.
std::string absolute(const std::string& path) {
    std::error_code ec;
    const auto full = std::filesystem::absolute(path, ec);
    if (ec) return path;
    return CleanPath(full.string());  // "dir/." becomes "dir"
}

void addPathArguments(CLI::App& command, std::vector<std::string>& paths, const std::string& what) {
    // No existence check here: a path that cannot be read is reported when the
    // command runs, and the others are still processed.
    command.add_option("PATH", paths, what)->required();
}

// What the clean command reads before the settings fill in the rest.
struct CleanArgs {
    CLI::App* command = nullptr;
    std::string profile;
    std::vector<std::string> categories;
    bool preserve = false;
    bool remove = false;
    std::string output;
    bool inPlace = false;
    bool discardBackups = false;
    std::string suffix;
    bool json = false;
};

struct ReportArgs {
    CLI::App* command = nullptr;
    CLI::Option* csvOption = nullptr;
    std::string csv;
    std::string json;
};

CLI::App* addInspect(CLI::App& app, InspectOptions& options, std::vector<std::string>& paths) {
    CLI::App* command =
        app.add_subcommand("inspect", "Inspect files and folders (folders are walked for supported files)");
    auto* json = command->add_flag("--json", options.Json, "Print the file records as a JSON array");
    command
        ->add_flag("--verbose,-v", options.Verbose,
                   "List every entry (group, tag, label, category, value) under its file")
        ->excludes(json);
    addPathArguments(*command, paths, "Files and folders to inspect");
    command->footer(kInspectExit);
    return command;
}

void addClean(CLI::App& app, CleanArgs& args, std::vector<std::string>& paths) {
    CLI::App* command = app.add_subcommand("clean", "Remove metadata, writing cleaned copies or cleaning in place");
    args.command = command;
    command
        ->add_option("--profile", args.profile,
                     "What to remove: privacy (GPS, author, camera, software, company, comments, and timestamps "
                     "unless they are preserved), all (all metadata ExifTool can remove) or custom (the categories "
                     "of --categories); default: the settings' default profile")
        ->check(CLI::IsMember(profileNames()));
    command
        ->add_option(
            "--categories", args.categories,
            "Comma-separated categories to remove with the custom profile: " + joined(customCategories(), ", "))
        ->delimiter(',')
        ->type_name("LIST")
        ->check(CLI::IsMember(customCategories()));
    auto* preserve = command->add_flag("--preserve-timestamps", args.preserve,
                                       "Keep the timestamps with the privacy profile (default: from the settings)");
    command->add_flag("--remove-timestamps", args.remove, "Remove the timestamps with the privacy profile")
        ->excludes(preserve);

    CLI::Option_group* destination =
        command->add_option_group("destination", "Where the cleaned files go (exactly one of these)");
    auto* output = destination->add_option("--output,-o", args.output, "Folder that receives the cleaned copies")
                       ->type_name("DIR");
    auto* inPlace = destination->add_flag(
        "--in-place", args.inPlace, "Clean each file itself, after a backup copy NAME.bak.EXT has been made beside it");
    destination->require_option(1);
    command
        ->add_flag("--discard-backups", args.discardBackups,
                   "With --in-place: delete each backup once its file is cleaned and verified, since a backup "
                   "holds all the original metadata (default: from the settings)")
        ->needs(inPlace);

    command
        ->add_option("--suffix", args.suffix,
                     "Text put between the name and the extension of a cleaned copy; default: the settings' suffix, "
                     "and \"_clean\" when that is empty")
        ->type_name("TEXT")
        ->needs(output);
    command->add_flag("--json", args.json, "Print the results as a JSON array instead of lines and the summary");
    addPathArguments(*command, paths, "Files and folders to clean");
    command->footer(kCleanExit);
}

// The options of a parsed clean, with the settings' defaults where the
// command line said nothing, as the window takes them.
CleanOptions resolveCleanOptions(const CleanArgs& args, const model::Settings& settings) {
    CleanOptions options;
    options.Profile = args.command->count("--profile") > 0 ? args.profile : settings.DefaultProfile;
    if (!args.categories.empty() && options.Profile != model::profile_name::Custom)
        throw CLI::ValidationError("--categories", "can only be used with --profile custom");
    if (options.Profile == model::profile_name::Custom)
        for (const auto& category : customCategories())
            if (std::find(args.categories.begin(), args.categories.end(), category) != args.categories.end())
                options.Categories.push_back(category);
    options.PreserveTimestamps = args.preserve || (settings.PreserveTimestamps && !args.remove);
    options.InPlace = args.inPlace;
    options.KeepBackups = settings.KeepBackups && !args.discardBackups;
    if (!args.inPlace) {
        if (args.output.empty()) throw CLI::ValidationError("--output", "needs a folder");
        options.OutputFolder = absolute(args.output);
    }
    if (args.command->count("--suffix") > 0)
        if (Status st = settings::CheckSuffix(args.suffix); !st) throw CLI::ValidationError("--suffix", st.message());
    const std::string suffix = args.command->count("--suffix") > 0 ? args.suffix : settings.Suffix;
    options.Suffix = suffix.empty() ? "_clean" : suffix;
    options.Json = args.json;
    return options;
}

void addReport(CLI::App& app, ReportArgs& args, std::vector<std::string>& paths) {
    CLI::App* command = app.add_subcommand("report", "Inspect files and folders and write a report");
    args.command = command;
    CLI::Option_group* format = command->add_option_group("format", "The report to write (exactly one of these)");
    args.csvOption =
        format->add_option("--csv", args.csv, "Write the metadata report (CSV) to FILE")->type_name("FILE");
    format->add_option("--json", args.json, "Write the privacy report (JSON) to FILE")->type_name("FILE");
    format->require_option(1);
    addPathArguments(*command, paths, "Files and folders to report on");
    command->footer(kReportExit);
}

ReportOptions resolveReportOptions(const ReportArgs& args) {
    ReportOptions options;
    options.Csv = args.csvOption->count() > 0;
    const std::string& file = options.Csv ? args.csv : args.json;
    if (file.empty()) throw CLI::ValidationError(options.Csv ? "--csv" : "--json", "needs a file name");
    options.File = absolute(file);
    return options;
}

}  // namespace

Parsed ParseCommandLine(int argc, const char* const* argv, const model::Settings& settings) {
    CLI::App app{"Inspects and removes the metadata of image, PDF and Office files, offline, with ExifTool.",
                 "nimbrel-cli"};
    app.require_subcommand(0, 1);
    bool version = false;
    app.add_flag("--version", version, "Print the version of nimbrel-cli and of ExifTool, then exit");
    app.footer(std::string("Settings (default profile, suffix, timestamps) come from Nimbrel/settings.json in the "
                           "configuration folder, as in the window. ExifTool is taken from NIMBREL_EXIFTOOL_PATH "
                           "when it is set. A path that cannot be read is named on standard error and the rest are "
                           "still processed; when none can be read, the command stops there, with status 1."
                           "\n\ninspect: ") +
               kInspectExit + "\nclean: " + kCleanExit + "\nreport: " + kReportExit +
               "\n\nEach command's --help shows its own options.");

    Invocation run;
    std::vector<std::string> paths;
    CleanArgs clean;
    ReportArgs report;
    CLI::App* inspect = addInspect(app, run.Inspect, paths);
    addClean(app, clean, paths);
    addReport(app, report, paths);

    // The commands took their own --help when they were made; the program's
    // own help shows every command with its options.
    app.set_help_flag();
    app.set_help_all_flag("-h,--help", "Print this help, with every command and its options, and exit");
    // A usage error can quote a path from the command line, control characters and all.
    app.failure_message([](const CLI::App* failed, const CLI::Error& e) {
        const std::string what = e.what();
        return OneLine(what) + CLI::FailureMessage::simple(failed, e).substr(what.size());
    });

    try {
        app.parse(argc, argv);
        if (version) {
            run.Which = Command::Version;
        } else if (inspect->parsed()) {
            run.Which = Command::Inspect;
        } else if (clean.command->parsed()) {
            run.Which = Command::Clean;
            run.Clean = resolveCleanOptions(clean, settings);
        } else if (report.command->parsed()) {
            run.Which = Command::Report;
            run.Report = resolveReportOptions(report);
        } else {
            throw CLI::RequiredError("a command (inspect, clean or report)");
        }
    } catch (const CLI::ParseError& e) {
        const int status = app.exit(e);
        return {std::nullopt, status == 0 ? kExitOk : kExitUsage};
    }
    for (const auto& path : paths) run.Paths.push_back(absolute(path));
    return {std::move(run), kExitOk};
}

}  // namespace nimbrel::cli
