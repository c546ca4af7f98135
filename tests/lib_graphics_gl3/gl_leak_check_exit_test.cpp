// The leak check at the end of a program that loads GL drivers survives a
// dynamic TLS block that is the first chunk of a page. Such a block is what a
// driver's few bytes of thread-local storage (LLVM's, the first time llvmpipe
// compiles a shader on the main thread) get in some runs; the sanitizer's
// record of __tls_get_addr's blocks read the chunk header in front of it as
// the block's bounds, and the leak check's tracer crashed scanning them
// (tests/support/sanitizer/gl_leak_check_options.cpp turns that record off).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "tests/support/gl_test_env.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
void* gLeakCheckKeptBlocks[4096];
#endif

// In a process of its own (the death-test child runs the test binary
// afresh): its main thread has touched no driver's TLS yet.
TEST(GlLeakCheckAtExit, SurvivesADynamicTlsBlockStartingAPage) {
#if !defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "needs AddressSanitizer's allocator and leak check";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A freed block goes straight back to the allocator's cache: the next
  // block of its size is that one.
  zorbe_test::ScopedEnv noQuarantine("ASAN_OPTIONS", "quarantine_size_mb=0:thread_local_quarantine_size_kb=0");
  EXPECT_EXIT(
      {
        void* module = ::dlopen(ZORBE_TLS_BLOCK_MODULE, RTLD_NOW);
        if (!module) std::_Exit(10);
        auto tlsBlock = reinterpret_cast<char* (*)()>(::dlsym(module, "zorbe_test_tls_block"));
        if (!tlsBlock) std::_Exit(11);
        // A block of the TLS block's size whose chunk starts a page (the
        // allocator's 16-byte header first), freed just before the module's
        // TLS is first touched on this thread, which then takes it.
        void* first = nullptr;
        for (void*& kept : gLeakCheckKeptBlocks) {
          void* p = std::malloc(24);
          if ((reinterpret_cast<std::uintptr_t>(p) & 4095) == 16) {
            first = p;
            break;
          }
          kept = p;
        }
        if (!first) std::_Exit(12);
        std::free(first);
        if (tlsBlock() != first) std::_Exit(13);
        std::exit(0);  // the leak check runs at exit
      },
      testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
