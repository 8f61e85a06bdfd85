/*
 * Replaces the global operator new with one on malloc that throws std::bad_alloc for sizes at or
 * above a per-thread limit, which the constructor sets and the destructor clears.
 */
#include "tests/support/failing_allocations.h"

#include <cstdlib>
#include <new>

namespace hof {
namespace {

// 0 while allocations do not fail.
thread_local std::size_t t_failing_from = 0;

}  // namespace

FailingAllocations::FailingAllocations(std::size_t from_bytes) {
  // Zero would mean "off", so it becomes 1: every request but an empty one then fails.
  t_failing_from = from_bytes == 0 ? 1 : from_bytes;
}
FailingAllocations::~FailingAllocations() { t_failing_from = 0; }

#if defined(__SANITIZE_ADDRESS__)
bool FailingAllocations::available() { return false; }
#else
bool FailingAllocations::available() { return true; }
#endif

}  // namespace hof

#if !defined(__SANITIZE_ADDRESS__)
// The replaceable allocation functions; the others (arrays, nothrow) go through these.
void* operator new(std::size_t size) {
  if (hof::t_failing_from != 0 && size >= hof::t_failing_from) throw std::bad_alloc();
  for (;;) {
    // malloc(0) may return null, which would pass for exhausted memory.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    // A handler that returns may have freed memory, so malloc is tried again.
    handler();
  }
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
#endif
