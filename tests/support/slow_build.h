#pragma once
// The checking build (AddressSanitizer and UndefinedBehaviorSanitizer at -O1) runs the same work
// several times slower. A shortened time a test relies on to outlast real work (an idle limit a
// healthy stream must never reach, say) is scaled by this factor there; a time the test waits out
// on purpose is not.

#if defined(__SANITIZE_ADDRESS__)
#define ORIVEL_TEST_SLOW_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORIVEL_TEST_SLOW_BUILD 1
#endif
#endif

#ifdef ORIVEL_TEST_SLOW_BUILD
inline constexpr int kSlowBuildFactor = 4;
#else
inline constexpr int kSlowBuildFactor = 1;
#endif
