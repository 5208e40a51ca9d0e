#pragma once
// What the command-line tests share: a work folder, a configuration folder of
// their own (so the user's settings never leak in), and the service run
// in-process for comparison.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "cli/cli_process.hpp"
#include "support/test_support.hpp"

namespace nimbrel::testing {

class CliTest : public ::testing::Test {
protected:
    CliRun run(const std::vector<std::string>& args, CliOptions options = {}) {
        options.env.try_emplace("XDG_CONFIG_HOME", config.path().string());
        options.env.try_emplace("NIMBREL_EXIFTOOL_PATH", std::nullopt);
        CliRun result = RunCli(args, options);
        EXPECT_FALSE(result.timedOut) << "nimbrel-cli did not finish: " << result.out << result.err;
        return result;
    }

    void writeSettings(const std::string& json) {
        fs::create_directories(config.path() / "Nimbrel");
        WriteFile(config / "Nimbrel/settings.json", json);
    }

    // The records the service itself gives for the same paths.
    std::vector<model::FileEntryPtr> serviceFiles(const std::vector<std::string>& paths) {
        unsetenv("NIMBREL_EXIFTOOL_PATH");
        app::App app;
        app.Startup({}, Context::Background());
        EXPECT_TRUE(app.AddPaths(paths).ok());
        return app.GetFiles();
    }

    TempDir dir;
    TempDir config;
};

// The line that starts with `prefix`, or an empty text.
inline std::string LineStarting(const std::string& text, const std::string& prefix) {
    for (const auto& line : Lines(text))
        if (line.rfind(prefix, 0) == 0) return line;
    return "";
}

// The cells of a table line: runs of text between two or more spaces.
inline std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    std::string cell;
    size_t spaces = 0;
    for (char c : line) {
        if (c == ' ') {
            ++spaces;
            continue;
        }
        if (spaces >= 2 && !cell.empty()) {
            cells.push_back(cell);
            cell.clear();
        } else if (spaces == 1 && !cell.empty()) {
            cell += ' ';
        }
        spaces = 0;
        cell += c;
    }
    if (!cell.empty()) cells.push_back(cell);
    return cells;
}

}  // namespace nimbrel::testing
