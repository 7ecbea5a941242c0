#pragma once
// Qt Test's QTRY_* macros poll their condition every 50 ms: a condition that holds a millisecond
// after the first look still costs 50, and the suite has several thousand of them. The same
// macros, polling every 5 ms; the timeout and the report on failure stay Qt's own. Every test
// source gets this through the shared precompiled header.

#include <QtTest/QTest>

// clang-format off
#undef QTRY_IMPL
#define QTRY_IMPL(expr, timeout) \
    const int qt_test_step = 5; \
    const int qt_test_timeoutValue = timeout; \
    { QTRY_LOOP_IMPL(expr, qt_test_timeoutValue, qt_test_step) } \
    QTRY_TIMEOUT_DEBUG_IMPL(expr, qt_test_timeoutValue, qt_test_step)
// clang-format on
