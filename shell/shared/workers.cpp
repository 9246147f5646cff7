/*
 * Runs the items in batches, each joined before the next starts, with the calling thread taking
 * the first item of every batch; an at_once below 1 counts as 1.
 */
#include "shell/shared/workers.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

void run_on_threads(int count, int at_once, void (*work)(void *context, int index), void *context) {
    const int batch = std::max(at_once, 1);
    for (int first = 0; first < count; first += batch) {
        const int last = std::min(count, first + batch);
        std::vector<std::thread> threads;
        for (int index = first + 1; index < last; ++index) {
            try {
                threads.emplace_back(work, context, index);
            } catch (const std::system_error &) {
                work(context, index);
            }
        }
        // Comes after the threads are started, so that this item overlaps theirs.
        work(context, first);
        for (std::thread &thread : threads) {
            thread.join();
        }
    }
}
