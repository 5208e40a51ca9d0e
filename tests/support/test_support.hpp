#pragma once
// Shared helpers for the tests: temporary folders, fixtures, fake programs.
#include <filesystem>
#include <string>
#include <vector>

namespace nimbrel::testing {

namespace fs = std::filesystem;

// A fresh folder removed with everything in it at the end of the scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

std::string Fixture(const std::string& name);
// The ExifTool that the build links beside the programs.
std::string ExifToolPath();
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
// Copies a fixture into `dir` under `name` and returns the new path.
std::string CopyFixture(const std::string& fixture, const TempDir& dir, const std::string& name);
// Writes an executable shell script (the body follows "#!/bin/sh").
std::string WriteScript(const std::string& path, const std::string& body);
// Runs a command through /bin/sh and returns its standard output.
std::string Capture(const std::string& command);
// Quotes a text for /bin/sh.
std::string ShellQuote(const std::string& text);
// Waits up to five seconds for a child to write its pid and a newline into
// `file`; the pid, or -1.
int WaitForPid(const std::string& file);
// Group:Tag keys of the tags that ExifTool reports for a file (ExifTool, File
// but File:Comment, System and ZIP groups left out).
std::vector<std::string> ExifToolKeys(const std::string& path);
// ImageMagick's signature of the pixel data; fails the test when there is none.
std::string PixelSignature(const std::string& path);
// Writes a 1x1 PNG of a few dozen kilobytes whose compressed text chunk
// "Junk" inflates to `megabytes` of digits.
void WriteInflatingPng(const std::string& path, int megabytes);

}  // namespace nimbrel::testing
