/*
 * Starts the program: the window is made first, since the viewer's first step already draws and
 * reports to it; the message loop then runs until the process exits.
 */
#include <windows.h>
#include <shellapi.h>

#include "shell/win32/window.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    SetPriorityClass(GetCurrentProcess(), ABOVE_NORMAL_PRIORITY_CLASS);
    if (!create_viewer_window()) {
        return 0;
    }
    std::unique_ptr<Viewer> viewer = make_viewer(system_platform());
    int count = 0;
    wchar_t **arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    start_viewer(*viewer,
                 startup_file(count, reinterpret_cast<const char16_t *const *>(arguments)));
    run_viewer_loop();
}
