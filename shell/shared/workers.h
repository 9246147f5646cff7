// The worker pool of the homes that have threads (the native program and the headless runs):
// platform_run_workers on std::thread.
#pragma once

// Runs work(context, index) for every index below count, at most at_once at a time, each but
// the first of a batch on a thread of its own; where a thread cannot be had, the item runs here.
void run_on_threads(int count, int at_once, void (*work)(void *context, int index), void *context);
