#pragma once
// The one way in from the page: a method name and a JSON array of arguments
// become a call of the service or of its page adapter; the answer is JSON
// text or the error's message. Nothing but the methods listed is reachable.
#include <string>
#include <string_view>
#include <vector>

#include "app/page.hpp"
#include "base/result.hpp"

namespace nimbrel::app {

// The JSON text of the result ("null" for a method without one), or the message.
Result<std::string> CallMethod(Page& page, std::string_view method, std::string_view argsJson);

// The names that CallMethod accepts.
const std::vector<std::string>& MethodNames();

}  // namespace nimbrel::app
