// Sanitizer options built into every test binary, so that a test run by hand
// behaves as it does under CTest. *_OPTIONS in the environment still override.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=1:strict_init_order=1:detect_stack_use_after_return=1";
}
extern "C" const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}
extern "C" const char* __lsan_default_suppressions() { return ""; }
