#pragma once
// The scripts that hand a call's outcome and an event to the page. Each is a
// call with one list as its only argument, `f([...]);`: WebKit reads a script
// of that form as JSON, several times faster than the same text written as a
// call with several arguments, which it parses as code. For the tens of
// megabytes of a large queue's records that is the difference between
// seconds and a fraction of one.
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace nimbrel::shell {

// Settles call `id` with the JSON text of its result, or rejects it with the
// failure's message.
std::string SettleScript(std::string_view id, const Result<std::string>& result);

// Delivers event `name` to the page's listeners; each item is a JSON text
// (empty for null) and becomes one argument.
std::string DispatchScript(std::string_view name, const std::vector<std::string>& items);

}  // namespace nimbrel::shell
