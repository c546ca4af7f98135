// A shared module with a few bytes of thread-local storage in the general
// dynamic model, as a driver the program loads at run time has: each thread
// that first touches it gets its block from malloc through __tls_get_addr.
// The leak check test loads it to place such a block where it chooses.
extern "C" __attribute__((visibility("default"))) char* zorbe_test_tls_block() {
  static thread_local char block[24];
  block[0] = 1;
  return block;
}
