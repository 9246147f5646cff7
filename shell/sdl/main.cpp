#include "shell/sdl_platform.h"
#include "shell/viewer.h"

int main(int argc, char **argv) {
    sdl_keep_arguments(argc, argv);
    return viewer_main();
}
