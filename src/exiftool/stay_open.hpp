#pragma once
// One persistent ExifTool process (`-stay_open True -@ -`): commands go in on
// standard input, one argument a line, and each command's output, standard
// error and exit status come back delimited by markers of its own.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/context.hpp"
#include "base/result.hpp"
#include "exiftool/runner.hpp"

typedef struct _GSubprocess GSubprocess;

namespace nimbrel::exiftool {

namespace detail {
// One argument as a line of ExifTool's argument stream, or nothing when it
// cannot be one. A plain line keeps every byte but loses leading white space,
// and one that starts with "#" is a comment; those and names with a newline or
// CR go as `#[CSTR]` lines with C escapes. ExifTool 12.57 turns "$" and "@" in
// a `#[CSTR]` line into "\$" and "\@", so an argument that needs that form and
// holds either of them has no line at all.
std::optional<std::string> EncodeArgumentLine(const std::string& arg);

// Whether every argument can go through a persistent process.
[[nodiscard]] bool StayOpenCanCarry(const std::vector<std::string>& args);

class StayOpenProcess {
public:
    // Starts the process; nothing is read or written yet. A failure says why:
    // "could not start ExifTool at PATH: REASON".
    [[nodiscard]] static Result<std::unique_ptr<StayOpenProcess>> Start(const std::string& exiftool);
    // Asks the process to end (`-stay_open False`), and kills it if it does not.
    ~StayOpenProcess();
    StayOpenProcess(const StayOpenProcess&) = delete;
    StayOpenProcess& operator=(const StayOpenProcess&) = delete;

    // Runs one command; its standard output. A failed command reads as a
    // one-shot run would: its exit status and standard error. On cancellation,
    // a deadline, output past the limit or a broken pipe the process is
    // killed, and Alive() turns false.
    Result<std::string> Run(const Context& ctx, const std::vector<std::string>& args, Clock::duration limit,
                            const RunLimits& limits);
    bool Alive() const { return alive_; }

private:
    StayOpenProcess(GSubprocess* process, int in, int out, int err);
    void kill();

    GSubprocess* process_;
    int in_;
    int out_;
    int err_;
    int64_t commands_ = 0;
    bool alive_ = true;
};

}  // namespace detail

}  // namespace nimbrel::exiftool
