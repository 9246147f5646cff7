#include "shell/sdl/window.h"

int main(int argc, char **argv) {
    return run_native_viewer(argc, argv);
}
