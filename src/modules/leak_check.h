#pragma once
// A scope whose allocations, on the thread that holds it, the checking build's leak check leaves
// out (nothing happens in other builds). It is for what a library keeps for good, by design or by
// a fault of its own, in a call that cannot be done without: libspeechd's texts of a connection
// that failed, the copy Qt's accessibility bridge keeps of a key whose control went. Whatever else
// the scope allocates is left out too, so it holds the library's call alone.
//
// Usage:
//   {
//       const LeftOutOfLeakCheck libraryKeeps;
//       engine = std::make_unique<QTextToSpeech>(name);
//   }

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORIVEL_LEAK_CHECKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(ORIVEL_LEAK_CHECKS)
#define ORIVEL_LEAK_CHECKS 1
#endif
#if ORIVEL_LEAK_CHECKS
#include <sanitizer/lsan_interface.h>
#endif

class LeftOutOfLeakCheck {
public:
    // `leftOut` false: the scope leaves nothing out.
    explicit LeftOutOfLeakCheck(bool leftOut = true) : m_leftOut(leftOut)
    {
#if ORIVEL_LEAK_CHECKS
        if (m_leftOut)
            __lsan_disable();
#endif
    }
    ~LeftOutOfLeakCheck()
    {
#if ORIVEL_LEAK_CHECKS
        if (m_leftOut)
            __lsan_enable();
#endif
    }
    LeftOutOfLeakCheck(const LeftOutOfLeakCheck&) = delete;
    LeftOutOfLeakCheck& operator=(const LeftOutOfLeakCheck&) = delete;

private:
    [[maybe_unused]] bool m_leftOut;
};
