/*
 * Turns the closing signals into SDL_QUIT events: blocked first, they stay pending until a
 * detached thread collects them with sigwait.
 */
#include "shell/sdl/signals.h"

#include <SDL.h>
#include <pthread.h>
#include <signal.h>

#include <thread>

namespace {

sigset_t closing_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    return signals;
}

} // namespace

void take_signals() {
    const sigset_t signals = closing_signals();
    // Left unblocked, a signal would by default end the process instead of waiting for sigwait.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void close_on_signals() {
    std::thread([] {
        const sigset_t signals = closing_signals();
        for (;;) {
            int taken = 0;
            // Which signal came is not looked at: each becomes the same event.
            if (sigwait(&signals, &taken) == 0) {
                SDL_Event quit{};
                quit.type = SDL_QUIT;
                SDL_PushEvent(&quit);
            }
        }
    }).detach();
}
