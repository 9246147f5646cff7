#include <windows.h>

#include "shell/viewer.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    return viewer_main();
}
