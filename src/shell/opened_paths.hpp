#pragma once
// Files and folders given to the program, on its command line or by a later
// start that handed them over, are added once the page has first loaded:
// before that it has no listener to show them, and would miss them.
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

namespace nimbrel::shell {

class OpenedPaths {
public:
    using Deliver = std::function<void(std::vector<std::string> paths)>;

    // Watches `view` for its first load; must live as long as the view.
    OpenedPaths(WebKitWebView* view, Deliver deliver);
    OpenedPaths(const OpenedPaths&) = delete;
    OpenedPaths& operator=(const OpenedPaths&) = delete;

    // Delivers at once if the page has loaded, else with all the paths held
    // so far, in order, when it has. Called on the window's thread.
    void Add(std::vector<std::string> paths);

private:
    static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

    Deliver deliver_;
    bool pageLoaded_ = false;
    std::vector<std::string> waiting_;
};

}  // namespace nimbrel::shell
