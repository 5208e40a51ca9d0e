/*
 * Turns the package's relationship parts into a map from each source part to its outgoing
 * relationships. ReadRelationships walks the archive entries, lets SourceOfRelsPart pick the
 * relationship parts and name their owners, and collects the entries of each through an XML start
 * handler. Internal targets pass through ResolveTarget, so they compare directly with part names,
 * while external ones stay as written. The first read or parse error ends the walk and no partial
 * map is returned.
 */
#include "package/relationships.hpp"

#include <cctype>

#include "package/namespaces.hpp"
#include "package/xml_edit.hpp"

namespace nimbrel::package::detail {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A '%' without two hex digits after it is kept as it stands: "a%20b" gives "a b", but "50%" and
// "%zz" come back unchanged.
std::string percentDecoded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace

// Compares only what follows the last '/', or the whole Type when it has none, so the URI before
// the kind does not matter.
bool Relationship::IsOfType(std::string_view kind) const {
    const auto slash = Type.rfind('/');
    return std::string_view(Type).substr(slash == std::string::npos ? 0 : slash + 1) == kind;
}

bool SourceOfRelsPart(std::string_view relsPart, std::string& source) {
    constexpr std::string_view kFolder = "_rels/";
    constexpr std::string_view kSuffix = ".rels";
    if (relsPart.size() < kSuffix.size() || relsPart.substr(relsPart.size() - kSuffix.size()) != kSuffix) return false;
    const auto slash = relsPart.rfind('/');
    const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    if (nameStart < kFolder.size() || relsPart.substr(nameStart - kFolder.size(), kFolder.size()) != kFolder)
        return false;
    const std::string_view folder = relsPart.substr(0, nameStart - kFolder.size());
    // The suffix holds no '/', so it lies wholly after nameStart and this length cannot underflow.
    // For "word/_rels/document.xml.rels" it is 28 - 11 - 5 = 12, "document.xml".
    const std::string_view name = relsPart.substr(nameStart, relsPart.size() - nameStart - kSuffix.size());
    source = std::string(folder) + std::string(name);
    return true;
}

std::string ResolveTarget(std::string_view source, std::string_view target) {
    std::string path;
    if (!target.empty() && target.front() == '/') {
        path = std::string(target.substr(1));
    } else {
        const auto slash = source.rfind('/');
        path = std::string(slash == std::string_view::npos ? std::string_view{} : source.substr(0, slash + 1));
        path += target;
    }
    // Decoding comes before the split, so an escaped "%2E%2E" acts as ".." and "%2F" separates
    // segments.
    path = percentDecoded(path);
    std::vector<std::string> segments;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = path.find('/', start);
        const std::string segment = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (segment == "..") {
            // From "word/document.xml", "../item.xml" pops "word" and gives "item.xml"; a second
            // ".." finds nothing to pop and yields "".
            if (segments.empty()) return {};
            segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    std::string out;
    for (const auto& segment : segments) {
        if (!out.empty()) out += '/';
        out += segment;
    }
    return out;
}

Result<RelationshipMap> ReadRelationships(const Archive& archive) {
    RelationshipMap map;
    const std::string relationship = ns::Name(ns::kPackageRelationships, "Relationship");
    for (const auto& entry : archive.Entries()) {
        std::string source;
        if (!SourceOfRelsPart(entry.Name, source)) continue;
        auto xml = archive.Read(entry);
        if (!xml) return xml.error();
        std::vector<Relationship> found;
        XmlHandlers handlers;
        handlers.Start = [&](const XmlStart& e) {
            if (e.Name != relationship) return XmlDecision{};
            Relationship r;
            if (const auto* id = e.Attribute("Id")) r.Id = *id;
            if (const auto* type = e.Attribute("Type")) r.Type = *type;
            // The mode is read before the target because it decides whether the target is
            // resolved. Missing attributes leave their fields empty.
            const auto* mode = e.Attribute("TargetMode");
            r.External = mode && *mode == "External";
            if (const auto* target = e.Attribute("Target"))
                r.Target = r.External ? *target : ResolveTarget(source, *target);
            found.push_back(std::move(r));
            return XmlDecision{};
        };
        if (Status read = ReadXml(entry.Name, *xml, handlers); !read) return read.error();
        // Stored even when nothing was found, so a source with an empty list still has its entry
        // in both maps.
        map.BySource[source] = std::move(found);
        map.RelsPartOf[source] = entry.Name;
    }
    return map;
}

}  // namespace nimbrel::package::detail
