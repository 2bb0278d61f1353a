/*
 * Opens the host's progress window when built; open_ lets Close reach the host only once.
 */
#include "util/process_window.h"

#include "util/host_calls.h"

ProcessWindow::ProcessWindow(const GS::UniString& title, int32_t phaseCount) {
    HostInitProcessWindow(title, phaseCount, 0);
}

ProcessWindow::~ProcessWindow() {
    Close();
}

void ProcessWindow::Close() {
    if (!open_)
        return;
    open_ = false;
    HostCloseProcessWindow();
}
