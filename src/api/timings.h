#pragma once
// Every period and time-out of the client in one place; tests shorten them.

#include <chrono>

struct Timings {
    // Transfer time-out of every request but run streams (whose liveness the run watchdog owns).
    int requestTimeoutMs = 30'000;

    static Timings& current();
};
