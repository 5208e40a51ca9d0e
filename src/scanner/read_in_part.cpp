#include "scanner/read_in_part.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace nimbrel::scanner {

namespace {

// Words of ExifTool 12.57's warnings after which it stops reading a file, or
// a part of it, checked on cut, damaged and locked files: what went unread may
// hold a name or a place. Matched in any letter case, anywhere in the warning.
// Other warnings remark on what was read ("IPTCDigest is not current. XMP may
// be out of sync") and leave the file whole.
constexpr std::array<std::string_view, 12> kPartialReadWords = {
    "error",          // "JPEG format error", "Error reading value for IFD0 entry 22", "Error inflating stream"
    "truncated",      // "Truncated 'mdat' data"
    "corrupt",        // "Corrupted PNG image"
    "xref",           // "Invalid xref table": a PDF whose objects cannot be found
    "not found",      // "Root object (1 0 obj) not found at offset 22"
    "password",       // "Document is password protected (use Password option)"
    "crypt",          // "Encryption filter ... currently not supported", "Can't decrypt (no document ID)"
    "install ",       // "Install Archive::Zip to decode compressed ZIP information"
    "unsupported",    // "Unsupported Filter /JBIG2Decode": a stream left undecoded
    "not supported",  // "FlateDecode Predictor 5 currently not supported"
    "invalid",        // "Invalid XMP", "Invalid EXIF header", "Invalid chunk length"
    "malformed",      // "Malformed APP1 EXIF segment"
};

// ExifTool marks "[minor]" (or "[Minor]") the problems it read past, such as
// "[minor] Text/EXIF chunk(s) found after PNG IDAT" or "[minor] Decryption is
// very slow for encryption V5.6 or higher": those files were read whole.
constexpr std::string_view kMinor = "[minor]";

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
    return out;
}

bool meansPartialRead(const std::string& warning) {
    const std::string text = lowerAscii(warning);
    if (text.rfind(kMinor, 0) == 0) return false;
    return std::any_of(kPartialReadWords.begin(), kPartialReadWords.end(),
                       [&](std::string_view word) { return text.find(word) != std::string::npos; });
}

}  // namespace

std::string detail::PartialReadWarning(const std::vector<std::string>& warnings) {
    for (const auto& warning : warnings)
        if (meansPartialRead(warning)) return warning;
    return "";
}

}  // namespace nimbrel::scanner
