/*
 * Gives a tag its category by trying the rows of the category table in order and taking the first
 * that matches, so moving a row can change the outcome. The name and group settle the category;
 * the value is looked at afterwards and can only take away the sensitive and removable marks.
 */
#include "scanner/classify.hpp"

#include <algorithm>

#include "base/utf8.hpp"
#include "scanner/catalog.hpp"

namespace nimbrel::scanner {

namespace {

bool isIccGroup(std::string_view group) { return group.substr(0, 3) == "ICC"; }

bool isZeroDate(std::string_view value) {
    const bool digitsAreZero = std::all_of(value.begin(), value.end(), [](char c) {
        return c == '0' || c == ':' || c == ' ' || c == '-' || c == '+' || c == '.';
    });
    // all_of also holds for an empty value, so at least one zero is required: "0000:00:00" passes,
    // "2000:01:01" does not.
    return digitsAreZero && value.find('0') != std::string_view::npos;
}

// Expects the tag in lower case, like the rows' words. NotSubstrings outweighs the other three
// lists: "commentdate" holds "comment", but "date" bars it from the comments row and it goes on to
// timestamps.
bool matches(const CategoryRow& row, const std::string& tag) {
    const auto within = [&](const std::vector<std::string>& parts) {
        return std::any_of(parts.begin(), parts.end(),
                           [&](const std::string& s) { return tag.find(s) != std::string::npos; });
    };
    const bool named = std::find(row.Keywords.begin(), row.Keywords.end(), tag) != row.Keywords.end();
    const bool prefixed = std::any_of(row.Prefixes.begin(), row.Prefixes.end(),
                                      [&](const std::string& p) { return tag.rfind(p, 0) == 0; });
    return (named || within(row.Substrings) || prefixed) && !within(row.NotSubstrings);
}

}  // namespace

detail::Classification detail::Classify(std::string_view group, std::string_view tag) {
    const model::Category other = model::category_name::kOther;
    // A colour profile describes the display, not the person: its
    // ProfileDescription and ProfileDateTime would otherwise read as a comment
    // and a timestamp on every photo that carries one.
    if (isIccGroup(group)) return {other, false, false};
    const std::string t = utf8::ToLower(tag);
    for (const auto& row : Categories())
        if (matches(row, t)) return {row.Name, row.Sensitive, !row.RemovalArgs.empty()};
    return {other, false, false};
}

detail::Classification detail::ClassifyValue(std::string_view group, std::string_view tag, std::string_view value) {
    Classification c = Classify(group, tag);
    if (c.Category == model::category_name::kTimestamps && isZeroDate(value)) c.Sensitive = c.Removable = false;
    return c;
}

}  // namespace nimbrel::scanner
