// Until the window exists: inspect the given files and print their records.
#include <cstdio>

#include "exiftool/locate.hpp"
#include "model/json_records.hpp"
#include "scanner/scan.hpp"

// Scans the arguments one by one with a single engine, printing records in argument order; if
// ExifTool is not located, it exits with 1 before any scan.
int main(int argc, char** argv) {
    using namespace nimbrel;
    auto path = exiftool::Locate();
    if (!path) {
        std::fprintf(stderr, "Error: %s\n", path.message().c_str());
        return 1;
    }
    const auto engine = scanner::NewEngine(exiftool::NewRunner(*path));
    for (int i = 1; i < argc; ++i) {
        // Ids follow argument position, so a path given twice gets two, such as "f1" and "f2".
        const auto entry = engine.Scan(Context::Background(), "f" + std::to_string(i), argv[i]);
        std::printf("%s\n", model::ToJson(entry).c_str());
    }
    return 0;
}
