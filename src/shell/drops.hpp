#pragma once
// Files dropped from other programs onto the page's drop target. The page's
// own drop events carry no paths, so drops are taken natively, before WebKit
// sees them; the page only says whether the point is on its target, by the
// inherited style property --nimbrel-drop: drop.
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

namespace nimbrel::shell {

// Called on the window's thread with the drop position (the page's client
// coordinates) and the local paths in the order given.
using DropReceiver = std::function<void(int x, int y, std::vector<std::string> paths)>;

// Takes every drop of files on `view`; drops elsewhere than the page's target
// are ignored, and no drop ever reaches the page or navigates it.
void AcceptFileDrops(WebKitWebView* view, DropReceiver receiver);

// The script that tells whether the page's point (x, y) is on the drop target.
std::string DropTargetScript(int x, int y);

}  // namespace nimbrel::shell
