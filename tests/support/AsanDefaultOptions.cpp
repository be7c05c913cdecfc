// Default AddressSanitizer options of the test programs and the demo in the
// address-sanitizer build; ASAN_OPTIONS adds to them.
//
// intercept_tls_get_addr=0: the leak checker of GCC 12's sanitizer runtime guesses
// the extent of a dynamic TLS block (the thread_local data of a library loaded
// with dlopen, such as a producer file) from a header that glibc no longer
// writes. When the block happens to start 16 bytes into a page, it reads heap
// data as that header, and its tracer then scans a made-up range and dies with
// SIGSEGV at exit, whatever the program did. Without the interception the blocks
// are still found, as heap blocks reachable through the thread's DTV.
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
