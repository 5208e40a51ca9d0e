/*
 * Turns the command line into an Invocation, or into an exit status when there is nothing to run,
 * with CLI11 as the parser. The add functions declare each command's options and bind them to
 * variables of ParseCommandLine. After the parse, the resolve functions check what the
 * declarations leave open, such as exactly one of two options, and the clean's takes missing
 * values from the settings. They refuse by throwing CLI11's own errors, so a single handler prints
 * parser errors and these alike. Paths to process are made absolute but not tested here.
 */
#include "cli/options.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>

#include "app/catalog.hpp"
#include "base/paths.hpp"
#include "cli/messages.hpp"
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

// Read from the app's catalog, so a profile added there is accepted here; the help of --profile
// and its error message spell the names out and need changing by hand.
std::vector<model::Profile> profileNames() {
    std::vector<model::Profile> names;
    for (const auto& profile : app::Profiles()) names.push_back(profile.Name);
    return names;
}

// The separator goes only between parts: "a" and "b" with ", " give "a, b", and an empty list
// gives an empty string.
std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) text += (i == 0 ? std::string() : separator) + parts[i];
    return text;
}

// An exact comparison, so a name in other letter case is not found.
bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// This text and the two below are shown twice, under the command's own help and in the program's
// footer. They must be kept in step with what the Run functions return.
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

// Help in the user's words: an option shows the value it takes ("--output
// DIR"), a list of paths reads "PATH...", and what goes with what is said in
// the descriptions, never as the parser's own notes (types, validators,
// "Needs:", "Excludes:", "REQUIRED").
class PlainHelpFormatter : public CLI::Formatter {
public:
    // The first word of each pair is the key CLI11's formatter looks up, the second what the help
    // shows in its place.
    PlainHelpFormatter() {
        label("Positionals", "Arguments");
        label("SUBCOMMAND", "COMMAND");
    }

    std::string make_option_opts(const CLI::Option* option) const override {
        // CLI11 marks a list without an upper limit by this maximum. The dots carry no leading
        // space because they follow the name directly, giving "PATH...".
        if (option->get_positional())
            return option->get_expected_max() == CLI::detail::expected_max_vector_size ? "..." : "";
        // Every option that takes a value names it (option_text); a flag takes none.
        return option->get_option_text().empty() ? "" : " " + option->get_option_text();
    }
};

constexpr const char* kUsageHint = "Run 'nimbrel-cli --help' for usage.";

// Paths reach the service as the window's dialogs and drops give them: full
// paths, so records and reports name files the same way.
std::string absolute(const std::string& path) {
    std::error_code ec;
    // Works from the current folder without resolving symbolic links: in /home/u, "a.jpg" becomes
    // "/home/u/a.jpg". The error code keeps a failure from throwing; the path then stays as typed.
    const auto full = std::filesystem::absolute(path, ec);
    if (ec) return path;
    return CleanPath(full.string());  // "dir/." becomes "dir"
}

void addPathArguments(CLI::App& command, std::vector<std::string>& paths, const std::string& what) {
    // No existence check here: a path that cannot be read is reported when the
    // command runs, and the others are still processed.
    command.add_option("PATH", paths, what)->type_name("PATH")->required();
}

// What the clean command reads before the settings fill in the rest.
struct CleanArgs {
    // Kept so that the code after the parse can ask whether the command ran and whether an option
    // was given; an empty string cannot tell --suffix "" from no --suffix.
    CLI::App* Command = nullptr;
    std::string Profile;
    std::vector<std::string> Categories;
    // Two flags and not one, so that "neither given" stays distinct and leaves the choice to the
    // settings.
    bool Preserve = false;
    bool Remove = false;
    std::string Output;
    bool InPlace = false;
    bool DiscardBackups = false;
    std::string Suffix;
    bool Json = false;
};

// What the report command reads. The options belong to the CLI::App, so the pointers are good only
// while it lives; their counts tell an empty file name from an option not given.
struct ReportArgs {
    CLI::App* Command = nullptr;
    CLI::Option* CsvOption = nullptr;
    CLI::Option* JsonOption = nullptr;
    std::string Csv;
    std::string Json;
};

// Binds straight to the final InspectOptions, as no setting applies to this command, and returns
// the command so that the caller can ask whether it was parsed.
CLI::App* addInspect(CLI::App& app, InspectOptions& options, std::vector<std::string>& paths) {
    CLI::App* command =
        app.add_subcommand("inspect", "Inspect files and folders (folders are walked for supported files)");
    command->group("Commands");
    auto* json =
        command->add_flag("--json", options.Json, "Print the file records as a JSON array (not with --verbose)");
    // Declared on one side only: CLI11 applies an exclusion in both directions.
    command
        ->add_flag("--verbose,-v", options.Verbose,
                   "List every entry (group, tag, label, category, value) under its file (not with --json)")
        ->excludes(json);
    addPathArguments(*command, paths, "Files and folders to inspect");
    command->footer(kInspectExit);
    return command;
}

// The options write into `args` during the parse, so it must stay in place until then;
// resolveCleanOptions reads it afterwards.
void addClean(CLI::App& app, CleanArgs& args, std::vector<std::string>& paths) {
    CLI::App* command = app.add_subcommand("clean", "Remove metadata, writing cleaned copies or cleaning in place");
    command->group("Commands");
    args.Command = command;
    command
        ->add_option("--profile", args.Profile,
                     "What to remove: privacy (GPS, author, camera, software, company, comments, and timestamps "
                     "unless they are preserved), all (all metadata ExifTool can remove) or custom (the categories "
                     "of --categories); default: the settings' default profile")
        ->option_text("NAME")
        ->type_name("NAME");
    // The delimiter splits "a,b" into two elements. Unknown names, order and duplicates are dealt
    // with in resolveCleanOptions.
    command
        ->add_option(
            "--categories", args.Categories,
            "Comma-separated categories to remove with the custom profile: " + joined(customCategories(), ", "))
        ->delimiter(',')
        ->option_text("LIST")
        ->type_name("LIST");
    auto* preserve = command->add_flag("--preserve-timestamps", args.Preserve,
                                       "Keep the timestamps with the privacy profile (default: from the settings)");
    command
        ->add_flag("--remove-timestamps", args.Remove,
                   "Remove the timestamps with the privacy profile (not with --preserve-timestamps)")
        ->excludes(preserve);

    // Exactly one of the two is checked once parsed, with a message that names both.
    auto* output = command
                       ->add_option("--output,-o", args.Output,
                                    "Folder that receives the cleaned copies (made if missing); either this or "
                                    "--in-place is required")
                       ->option_text("DIR")
                       ->type_name("DIR");
    auto* inPlace = command->add_flag(
        "--in-place", args.InPlace,
        "Clean each file itself, after a backup copy NAME.bak.EXT has been made beside it (not with --output)");
    // The need runs one way: --in-place alone is accepted, and this flag without it is refused by
    // the parser.
    command
        ->add_flag("--discard-backups", args.DiscardBackups,
                   "With --in-place: delete each backup once its file is cleaned and verified, since a backup "
                   "holds all the original metadata (default: from the settings)")
        ->needs(inPlace);

    command
        ->add_option("--suffix", args.Suffix,
                     "With --output: text put between the name and the extension of a cleaned copy; default: the "
                     "settings' suffix, and \"_clean\" when that is empty")
        ->option_text("SUFFIX")
        ->type_name("SUFFIX")
        ->needs(output);
    command->add_flag("--json", args.Json, "Print the results as a JSON array instead of lines and the summary");
    addPathArguments(*command, paths, "Files and folders to clean");
    command->footer(kCleanExit);
}

// The options of a parsed clean, with the settings' defaults where the
// command line said nothing, as the window takes them.
// A request the clean would refuse file by file is refused here, before any
// file is read.
CleanOptions resolveCleanOptions(const CleanArgs& args, const model::Settings& settings) {
    CleanOptions options;
    const bool profileNamed = args.Command->count("--profile") > 0;
    // Only a name typed on the command line is checked here; the default profile comes from the
    // settings as it is.
    if (profileNamed && !contains(profileNames(), args.Profile))
        throw CLI::ValidationError("--profile", quoted(args.Profile) + " is not a profile: use privacy, all or custom");
    // Checked before the profile is considered, so a misspelt category is reported as such even
    // when the profile would not take categories.
    for (const auto& category : args.Categories)
        if (!contains(customCategories(), category))
            throw CLI::ValidationError(
                "--categories", quoted(category) + " is not a category: use " + joined(customCategories(), ", "));
    options.Profile = profileNamed ? args.Profile : settings.DefaultProfile;
    // Compared with the resolved profile, so --categories also works without --profile when the
    // settings' default is custom.
    if (!args.Categories.empty() && options.Profile != model::profile_name::kCustom)
        throw CLI::ValidationError("--categories", "can only be used with --profile custom");
    if (options.Profile == model::profile_name::kCustom) {
        // Walks the catalog and not the arguments, which gives the catalog's order and each
        // category once: "b,a,b" becomes a, b.
        for (const auto& category : customCategories())
            if (contains(args.Categories, category)) options.Categories.push_back(category);
        // The names were checked above, so an empty result means none was given. The message
        // differs because a user who typed no --profile has to learn where custom came from.
        if (options.Categories.empty())
            throw CLI::ValidationError(
                (profileNamed ? std::string("--profile custom") : "The settings' default profile is custom: it") +
                " needs the categories to remove, as --categories " + joined(customCategories(), ","));
    }
    // With the setting on, no flag keeps the timestamps and --remove-timestamps drops them;
    // --preserve-timestamps keeps them whatever the setting. The parser has already refused both
    // flags together.
    options.PreserveTimestamps = args.Preserve || (settings.PreserveTimestamps && !args.Remove);
    options.InPlace = args.InPlace;
    // The flag can only switch backups off; when the settings have them off, no option of this
    // command switches them on.
    options.KeepBackups = settings.KeepBackups && !args.DiscardBackups;
    const bool outputNamed = args.Command->count("--output") > 0;
    // Equal means both or neither was given. Counting the option, not testing its text, lets an
    // empty --output reach its own message below.
    if (args.InPlace == outputNamed)
        throw CLI::ValidationError("Say where the cleaned files go: either --output DIR or --in-place");
    if (!args.InPlace) {
        if (args.Output.empty()) throw CLI::ValidationError("--output", "needs a folder");
        options.OutputFolder = absolute(args.Output);
        std::error_code ec;
        // A folder that does not exist yet passes, since the clean makes it. If the path cannot be
        // examined, exists() gives false and the refusal is left to the clean.
        if (std::filesystem::exists(options.OutputFolder, ec) &&
            !std::filesystem::is_directory(options.OutputFolder, ec))
            throw CLI::ValidationError("--output", options.OutputFolder + " is not a folder");
    }
    if (args.Command->count("--suffix") > 0)
        if (Status st = settings::CheckSuffix(args.Suffix); !st) throw CLI::ValidationError("--suffix", st.message());
    // A typed suffix wins even when it is empty, in which case the next line gives "_clean" and
    // not the settings' suffix. It is filled in for --in-place too.
    const std::string suffix = args.Command->count("--suffix") > 0 ? args.Suffix : settings.Suffix;
    options.Suffix = suffix.empty() ? "_clean" : suffix;
    options.Json = args.Json;
    return options;
}

void addReport(CLI::App& app, ReportArgs& args, std::vector<std::string>& paths) {
    CLI::App* command = app.add_subcommand("report", "Inspect files and folders and write a report");
    command->group("Commands");
    args.Command = command;
    // Exactly one of the two is checked once parsed, with a message that names both.
    args.CsvOption = command->add_option("--csv", args.Csv, "Write the metadata report (CSV) to FILE")
                         ->option_text("FILE")
                         ->type_name("FILE");
    // Takes a file name here, while --json of inspect and clean is a flag that prints to standard
    // output.
    args.JsonOption = command
                          ->add_option("--json", args.Json,
                                       "Write the privacy report (JSON) to FILE; either this or --csv is required")
                          ->option_text("FILE")
                          ->type_name("FILE");
    addPathArguments(*command, paths, "Files and folders to report on");
    command->footer(kReportExit);
}

ReportOptions resolveReportOptions(const ReportArgs& args) {
    ReportOptions options;
    options.Csv = args.CsvOption->count() > 0;
    // Both given compares true with true and neither given false with false, so the one test
    // refuses both cases.
    if (options.Csv == (args.JsonOption->count() > 0))
        throw CLI::ValidationError("Say which report to write: either --csv FILE or --json FILE");
    const char* option = options.Csv ? "--csv" : "--json";
    const std::string& file = options.Csv ? args.Csv : args.Json;
    if (file.empty()) throw CLI::ValidationError(option, "needs a file name");
    // Made absolute before the checks, so that a bare "report.csv" also has a parent folder to
    // look at.
    options.File = absolute(file);
    std::error_code ec;
    if (std::filesystem::is_directory(options.File, ec))
        throw CLI::ValidationError(option, options.File + " is a folder, not a file");
    // Unlike a clean's output folder, a missing folder is refused and not made. Both checks run
    // before any file is inspected.
    if (const std::string folder = ParentFolder(options.File); !std::filesystem::is_directory(folder, ec))
        throw CLI::ValidationError(option, "there is no folder " + folder + " to write the report in");
    return options;
}

}  // namespace

// An empty ToRun tells the caller to leave with ExitStatus: the help or the error has been printed
// by then.
Parsed ParseCommandLine(int argc, const char* const* argv, const model::Settings& settings) {
    CLI::App app{"Inspects and removes the metadata of image, PDF and Office files, offline, with ExifTool.",
                 "nimbrel-cli"};
    // Made before the commands, which take their formatter from the program.
    app.formatter(std::make_shared<PlainHelpFormatter>());
    // No command at all must get past the parser, or --version could not stand alone; the final
    // else below refuses a line that has neither.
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

    // The options hold references to these variables, so they are declared before the commands and
    // must live until the parse is over. The three commands can share `paths` because at most one
    // of them is accepted.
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
    // Said as every other message of the program is; a usage error can quote
    // a path from the command line, control characters and all.
    app.failure_message(
        [](const CLI::App*, const CLI::Error& e) { return MessageLine(e.what()) + "\n" + kUsageHint + "\n"; });

    // The resolve functions are called inside the try because their errors derive from
    // CLI::ParseError and should be printed like the parser's own.
    try {
        app.parse(argc, argv);
        // Tested first, so --version wins when a command is given with it.
        if (version) {
            run.Which = Command::Version;
        } else if (inspect->parsed()) {
            run.Which = Command::Inspect;
        } else if (clean.Command->parsed()) {
            run.Which = Command::Clean;
            run.Clean = resolveCleanOptions(clean, settings);
        } else if (report.Command->parsed()) {
            run.Which = Command::Report;
            run.Report = resolveReportOptions(report);
        } else {
            throw CLI::RequiredError("a command (inspect, clean or report)");
        }
    } catch (const CLI::ParseError& e) {
        // CLI11 also reports a request for help by throwing, with exit code 0. exit() prints the
        // help or the failure message, and its various error codes are folded into the one usage
        // status.
        const int status = app.exit(e);
        return {std::nullopt, status == 0 ? kExitOk : kExitUsage};
    }
    // Done only after a successful parse; the order is kept and a path given twice stays twice.
    for (const auto& path : paths) run.Paths.push_back(absolute(path));
    return {std::move(run), kExitOk};
}

}  // namespace nimbrel::cli
