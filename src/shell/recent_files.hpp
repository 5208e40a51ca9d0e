#pragma once
// The program leaves no trace in the user's recently used files: neither the
// files added nor the reports saved through its dialogs are listed there.
namespace nimbrel::shell {

// For the whole program; called once GTK has started, before any dialog.
void KeepNoRecentFiles();

}  // namespace nimbrel::shell
