// The one start-up failure a user sees: the WebView2 runtime is not there.
#pragma once

namespace quenlet::shell {

// Shows the task dialog with the download link; returns when it is closed.
void show_runtime_missing_dialog();

}  // namespace quenlet::shell
