#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <future>
#include <thread>

// Makes `blocks` pieces of work on several threads at once and hands each result to `take` in
// order, as soon as it and those before it are done; a few blocks wait at most, so memory stays
// bounded. Stops making new ones once `take` returns false (those under way are finished and
// dropped). `make(i)` must be safe to call from any thread. False when `take` stopped it.
template <typename Make, typename Take> bool InOrderOnThreads(size_t blocks, Make make, Take take)
{
    const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    std::deque<std::future<decltype(make(size_t(0)))>> pending;
    size_t next = 0;
    bool going = true;
    while (going && (next < blocks || !pending.empty())) {
        while (next < blocks && pending.size() < threads * 2) {
            pending.push_back(std::async(std::launch::async, make, next));
            ++next;
        }
        going = take(pending.front().get());
        pending.pop_front();
    }
    for (auto& left : pending)
        left.wait();
    return going;
}
