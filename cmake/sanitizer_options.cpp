// Built-in defaults of the sanitizer runtimes, linked into every program of the checking build
// (ORIVEL_SANITIZE), so that a test binary started by hand behaves as it does under ctest. The
// environment (ASAN_OPTIONS, UBSAN_OPTIONS, LSAN_OPTIONS) still overrides any of them.

extern "C" {

const char* __asan_default_options()
{
    // Coroutines and queued callbacks outlive the stack frame that started them: a reference
    // into that frame has to be caught when it is used after the frame returned, not only
    // after its scope ended. addr2line stands in when no llvm-symbolizer is installed.
    // strstr is left unchecked: the check measures the whole haystack on every call, and the
    // speech service's client library parses its voice list (thousands of lines) by calling
    // strstr on the rest of the reply once per line, which then takes many minutes.
    return "detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
           ":allow_addr2line=1:intercept_strstr=0";
}

const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1:allow_addr2line=1";
}

// Leaks LeakSanitizer must not count against us: allocations system libraries keep for the life
// of the process and never free.
const char* __lsan_default_suppressions()
{
    // Fontconfig keeps the patterns and font sets of its cache, filled the first time text is
    // laid out (the fuzz targets check for leaks after each input, so the first input that
    // draws text would carry them).
    // glibc's resolver keeps a reply buffer per lookup thread (Qt's host lookups run on a pool
    // of them); a lookup still under way or a thread still parked at exit shows it as leaked.
    // The sound client library keeps its context and stream when the sound server goes away
    // under them; the sound child then ends at once, leaving them to the system.
    return "leak:libfontconfig.so\n"
           "leak:__res_context_send\n"
           "leak:libpulse.so\n";
}

}  // extern "C"
