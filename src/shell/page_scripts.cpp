/*
 * Builds each script by appending to one string sized beforehand. Names, ids and failure messages
 * are quoted by the JSON writer, while results and items go in as they are, so a caller must pass
 * complete JSON texts or the whole script fails to parse.
 */
#include "shell/page_scripts.hpp"

#include "model/json_writer.hpp"

namespace nimbrel::shell {

// The core's JSON escapes U+2028 and U+2029, so its texts are also valid
// script expressions.

std::string SettleScript(std::string_view id, const Result<std::string>& result) {
    std::string script;
    script.reserve((result ? result->size() : result.message().size()) + id.size() + 40);
    script = "__nimbrelSettleWith([";
    model::AppendJsonString(script, id);
    if (result) {
        script += ",true,";
        script += *result;
    } else {
        script += ",false,";
        model::AppendJsonString(script, result.message());
    }
    script += "]);";
    return script;
}

std::string DispatchScript(std::string_view name, const std::vector<std::string>& items) {
    size_t size = name.size() + 40;
    // Five more bytes an item: its comma and, when it is empty, the four letters of null.
    for (const auto& item : items) size += item.size() + 5;
    std::string script;
    script.reserve(size);
    script = "__nimbrelDispatchList([";
    model::AppendJsonString(script, name);
    for (const auto& item : items) {
        script += ',';
        script += item.empty() ? "null" : item;
    }
    script += "]);";
    return script;
}

}  // namespace nimbrel::shell
