/*
 * Hands out one mutable, process-wide set of bounds, created on first use.
 */
#include "api/content_limits.h"

ContentLimits& ContentLimits::current()
{
    static ContentLimits limits;
    return limits;
}
