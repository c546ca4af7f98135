// AddressSanitizer's options for the programs that load Mesa's GL drivers
// (the GL back ends' suites, the model and movie suites' GPU cases). CMake
// compiles this source into each of them; options given in ASAN_OPTIONS or
// LSAN_OPTIONS still override these.
//
// intercept_tls_get_addr=0: the sanitizer then keeps no record of the
// dynamic TLS blocks it sees handed out by __tls_get_addr. Its record guesses
// a block's bounds from the 16 bytes in front of it, a header only very old C
// libraries wrote; today's glibc takes the block from malloc, so in front of
// it lies the allocator's own chunk header. For a block that is the first
// chunk of a page (which LLVM's few bytes of TLS, taken when llvmpipe first
// compiles a shader on the main thread, are in some runs) the guess reads
// that header as a range, and the leak check at exit scans it from an
// unmapped address: "Tracer caught signal 11", "LeakSanitizer has
// encountered a fatal error", after every case passed. Without the record
// the leak check loses nothing: any other block's guess is "no size", so the
// record never gave it a range to scan; what reaches a dynamic TLS block
// (the thread's vector of them, the dynamic loader's allocations) stays.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
