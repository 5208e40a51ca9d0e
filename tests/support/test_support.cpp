/*
 * Gives the tests their temporary folders, fixture copies, fake programs and outside judges of a
 * file's content. The judges share one path: arguments go through ShellQuote into a command line,
 * Capture runs it, and its text is parsed or returned. Capture does not pass on a command's exit
 * status, so its callers judge success by the output or by the file made. Nothing is shared
 * between calls except the files themselves.
 */
#include "support/test_support.hpp"

#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace nimbrel::testing {

TempDir::TempDir() {
    // mkdtemp overwrites the six X's in place, so it needs this writable string, which afterwards
    // holds the real folder name.
    std::string tmpl = (fs::temp_directory_path() / "nimbrel-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    // Every file system call here reports through ec, because an exception leaving a destructor
    // would end the test program.
    std::error_code ec;
    // Tests may leave read-only folders behind; make them writable first.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::string Fixture(const std::string& name) { return std::string(NIMBREL_FIXTURES_DIR) + "/" + name; }

std::string ExifToolPath() { return std::string(NIMBREL_BUILD_DIR) + "/exiftool/exiftool"; }

// A file that cannot be opened reads as empty text, not as an error; WaitForPid relies on this
// while the file does not exist yet.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string CopyFixture(const std::string& fixture, const TempDir& dir, const std::string& name) {
    const std::string target = dir / name;
    // Lets name contain subfolders, such as "a/b.jpg".
    fs::create_directories(fs::path(target).parent_path());
    fs::copy_file(Fixture(fixture), target, fs::copy_options::overwrite_existing);
    return target;
}

// Lets a fake ExifTool written for one run per call serve as a persistent
// process too: each command read from standard input runs the script again
// with that command's arguments, and the markers ExifTool would print follow.
const char* const kStayOpenPrologue = R"SH(if [ "$1" = "-stay_open" ]; then
  set --; skip=
  while IFS= read -r line; do
    case "$line" in
      -stay_open) exit 0 ;;
      -echo3|-echo4) skip=1 ;;
      -execute*)
        n=${line#-execute}; "$0" "$@" </dev/null; st=$?
        printf '{status=%s}\n{ready%s}\n' "$st" "$n"; printf '{done%s}\n' "$n" >&2; set -- ;;
      *) if [ -n "$skip" ]; then skip=; else set -- "$@" "$(printf '%b' "${line#\#\[CSTR\]}")"; fi ;;
    esac
  done
  exit 0
fi
)SH";

std::string WriteScript(const std::string& path, const std::string& body) {
    // The prologue must stand before the body. A plain call falls through to the body; a
    // "-stay_open" call loops and exits inside the prologue. There "-execute7" runs the script
    // again with the arguments gathered so far, then prints {ready7} to standard output and
    // {done7} to standard error.
    WriteFile(path, std::string("#!/bin/sh\n") + kStayOpenPrologue + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

std::string Capture(const std::string& command) {
    // pclose, run as the deleter, waits for the command to end, so its files are complete when the
    // caller goes on.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) throw std::runtime_error("popen failed: " + command);
    std::string out;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe.get())) > 0) out.append(buf.data(), n);
    return out;
}

int WaitForPid(const std::string& file) {
    for (int i = 0; i < 500; ++i) {
        const auto text = ReadFile(file);
        // The newline marks a complete write: without it "12" could be taken for the start of
        // "1234". stoi stops at the newline.
        if (!text.empty() && text.back() == '\n') return std::stoi(text);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

std::string ShellQuote(const std::string& text) {
    std::string out = "'";
    // The shell allows no escape inside single quotes, so each quote closes the text, adds an
    // escaped quote and reopens it: it's becomes 'it'\''s'.
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

namespace {

// ExifTool prints a value that looks like a number bare, "1e999" too, which
// no double holds; only keys are wanted here, so every bare number is quoted.
std::string quoteBareNumbers(const std::string& text) {
    std::string out;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Text inside a string is copied unchanged, digits included. A backslash takes the next
        // character with it, so \" does not end the string.
        if (inString) {
            out += c;
            if (c == '\\' && i + 1 < text.size())
                out += text[++i];
            else if (c == '"')
                inString = false;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            // {"a":1e999} becomes {"a":"1e999"}: the inner loop takes the whole run of number
            // characters.
            out += '"';
            while (i < text.size() && std::string_view("0123456789+-.eE").find(text[i]) != std::string_view::npos)
                out += text[i++];
            out += '"';
            // The inner loop stopped on the character after the number; stepping back lets the
            // outer loop handle that comma or brace.
            --i;
        } else {
            inString = c == '"';
            out += c;
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> ExifToolKeys(const std::string& path) {
    const std::string out =
        Capture(ShellQuote(ExifToolPath()) + " -json -G1 -a -charset filename=utf8 " + ShellQuote(path));
    // Repeated keys collapse into one here, which is enough since only the names are returned.
    // Empty output makes parse throw.
    const auto doc = nlohmann::json::parse(quoteBareNumbers(out));
    std::vector<std::string> keys;
    for (const auto& [key, value] : doc.at(0).items()) {
        // The group is everything before the last colon: "XMP-dc:Creator" gives "XMP-dc". A key
        // without a colon, such as SourceFile, gets an empty group and is skipped below.
        const auto group = key.substr(0, key.rfind(':') == std::string::npos ? 0 : key.rfind(':'));
        if (group.empty() || group == "ExifTool" || (group == "File" && key != "File:Comment") || group == "System" ||
            group == "ZIP")
            continue;
        keys.push_back(key);
    }
    return keys;
}

std::string PixelSignature(const std::string& path) {
    auto signature = Capture("/usr/bin/identify -format '%#' " + ShellQuote(path) + " 2>/dev/null");
    // Two unreadable pictures must not compare equal.
    if (signature.empty()) ADD_FAILURE() << "identify read no pixels from " << path;
    // ADD_FAILURE does not stop the test, so the caller still receives the empty text.
    return signature;
}

void WriteInflatingPng(const std::string& path, int megabytes) {
    // The shift by 20 turns megabytes into bytes: 3 gives 3,145,728 zeros before compression. Each
    // chunk's checksum covers its type and data, but not its length.
    static const char* const script = R"(import struct, sys, zlib
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 1, 1, 8, 0, 0, 0, 0))
png += chunk(b'zTXt', b'Junk\0\0' + zlib.compress(b'0' * (int(sys.argv[2]) << 20), 9))
png += chunk(b'IDAT', zlib.compress(b'\0\0')) + chunk(b'IEND', b'')
open(sys.argv[1], 'wb').write(png)
)";
    Capture("python3 -c " + ShellQuote(script) + " " + ShellQuote(path) + " " + std::to_string(megabytes));
    // A failed python3 run shows only as a missing file.
    if (!fs::exists(path)) throw std::runtime_error("could not write " + path);
}

}  // namespace nimbrel::testing
