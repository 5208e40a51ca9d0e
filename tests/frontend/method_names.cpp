// Prints the names the service's method table answers, one a line, so the
// page's fake bridge can be held to the same list.
#include <cstdio>

#include "app/methods.hpp"

int main() {
    for (const auto& name : nimbrel::app::MethodNames()) std::printf("%s\n", name.c_str());
    return 0;
}
