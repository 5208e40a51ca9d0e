/*
 * Starts the task on a detached thread; the catch covers only a failed start, so the task must
 * handle its own exceptions.
 */
#include "shell/background.hpp"

#include <system_error>
#include <thread>

namespace nimbrel::shell {

Status RunInBackground(std::function<void()> task) {
    try {
        std::thread(std::move(task)).detach();
    } catch (const std::system_error& e) {
        return MakeError(std::string("no thread for the work: ") + e.what());
    }
    return {};
}

}  // namespace nimbrel::shell
