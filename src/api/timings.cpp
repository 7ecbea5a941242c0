/*
 * Hands out one shared, writable Timings, built on first call.
 */
#include "api/timings.h"

Timings& Timings::current()
{
    static Timings timings;
    return timings;
}
