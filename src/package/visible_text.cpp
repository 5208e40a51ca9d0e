// The text a reader of the document sees, taken the same way from the
// original and the cleaned package: a clean that changes it changed the
// document, not only its metadata.
#include <algorithm>
#include <regex>

#include "package/document.hpp"
#include "package/namespaces.hpp"
#include "package/xml_edit.hpp"

namespace nimbrel::package {

namespace {

using detail::ns::Name;

// The parts whose text is the document's: the body, headers, footers and
// notes of Word; the slides; a workbook's strings; ODF's content.
bool isTextPart(const std::string& name) {
    static const std::regex kParts(
        R"(word/(document|header\d*|footer\d*|footnotes|endnotes)\.xml|ppt/slides/slide\d+\.xml|)"
        R"(xl/(sharedStrings|worksheets/sheet\d+)\.xml|content\.xml)");
    return std::regex_match(name, kParts);
}

struct TextRules {
    // Elements whose text a reader never sees once changes are accepted and
    // comments left out.
    std::vector<std::string> Hidden;
    // Elements whose character data is text (the rest is markup's own).
    std::vector<std::string> TextHolders;
    // Elements that end a line.
    std::vector<std::string> LineEnds;
};

const TextRules& rules() {
    namespace ns = detail::ns;
    static const TextRules kRules = {
        {Name(ns::kW, "del"), Name(ns::kW, "moveFrom"), Name(ns::kOffice, "annotation"),
         Name(ns::kOfficeOoo, "annotation"), Name(ns::kText, "tracked-changes"), Name(ns::kTable, "tracked-changes"),
         Name(ns::kS, "rPh")},
        {Name(ns::kW, "t"), Name(ns::kA, "t"), Name(ns::kS, "t"), Name(ns::kText, "p"), Name(ns::kText, "h")},
        {Name(ns::kW, "p"), Name(ns::kA, "p"), Name(ns::kS, "si"), Name(ns::kS, "is"), Name(ns::kText, "p"),
         Name(ns::kText, "h")},
    };
    return kRules;
}

bool among(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

Result<std::string> VisibleText(const Archive& archive) {
    std::string text;
    for (const auto& entry : archive.Entries()) {
        if (!isTextPart(entry.Name)) continue;
        auto xml = archive.Read(entry);
        if (!xml) return xml.error();
        int holders = 0;
        // Open elements, each with whether it is a paragraph whose mark is a
        // tracked deletion: accepted, it runs on into the next paragraph.
        std::vector<std::pair<std::string, bool>> open;
        XmlHandlers handlers;
        handlers.Start = [&](const XmlStart& e) {
            const size_t n = open.size();
            if (e.Name == detail::ns::kWordDeletion && n >= 3 && open[n - 1].first == detail::ns::kWordRunProperties &&
                open[n - 2].first == detail::ns::kWordParagraphProperties &&
                open[n - 3].first == detail::ns::kWordParagraph)
                open[n - 3].second = true;
            if (among(rules().Hidden, e.Name)) return XmlDecision{XmlAction::Drop};
            if (among(rules().TextHolders, e.Name)) ++holders;
            open.emplace_back(e.Name, false);
            return XmlDecision{};
        };
        handlers.End = [&](std::string_view name) {
            const std::string n(name);
            const bool joined = !open.empty() && open.back().second;
            if (!open.empty()) open.pop_back();
            if (among(rules().TextHolders, n)) --holders;
            if (among(rules().LineEnds, n) && !joined) text += '\n';
        };
        handlers.Text = [&](std::string_view piece) {
            if (holders > 0) text += piece;
        };
        if (Status read = ReadXml(entry.Name, *xml, handlers); !read) return read.error();
    }
    return text;
}

}  // namespace nimbrel::package
