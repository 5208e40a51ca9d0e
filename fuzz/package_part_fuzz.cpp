// One part of a document as anybody could have written it, read and then
// cleaned by every rule at once: a clean that keeps everything gives back the
// same bytes, and one that removes everything gives well-formed XML again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "package/part_rules.hpp"
#include "package/xml_edit.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace nimbrel::package;
    const std::string xml(reinterpret_cast<const char*>(data), size);
    const std::set<std::string> removed = {"word/comments.xml", "x.xml"};
    detail::PartContext part{"word/document.xml", {{"rId1", "x.xml"}}, {"rId1"}, &removed};
    detail::Survey survey;
    if (!ReadXml(part.Name, xml, detail::PartRules(part, survey, {})).ok()) return 0;
    part.Marked = &survey.Marked[part.Name];

    // Nothing asked, nothing dropped, nothing removed: nothing changes.
    detail::Survey ignored;
    detail::PartContext untouched{part.Name, part.Relationships, {}, nullptr, part.Marked};
    const auto same =
        EditXml(part.Name, xml, detail::PartRules(untouched, ignored, [](std::string_view) { return false; }));
    if (same.ok() && *same != xml) std::abort();

    const auto cleaned =
        EditXml(part.Name, xml, detail::PartRules(part, ignored, [](std::string_view) { return true; }));
    if (cleaned.ok() && !ReadXml(part.Name, *cleaned, {}).ok()) std::abort();
    return 0;
}
