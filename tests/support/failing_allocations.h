// Test support: memory that runs out on purpose. While a FailingAllocations lives, every
// allocation through operator new of at least the size it names, in the thread that made it,
// throws std::bad_alloc, as when the memory left holds no block that large; smaller ones, other
// threads and the time before and after allocate as usual.
//
// The unit tests' binary replaces operator new for this (failing_allocations.cc), except in a
// sanitizer build, whose runtime keeps operator new its own: there a test that needs it skips.
#pragma once

#include <cstddef>

namespace hof {

class FailingAllocations {
 public:
  explicit FailingAllocations(std::size_t from_bytes);
  ~FailingAllocations();
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;

  // Whether this build can make allocations fail.
  static bool available();
};

}  // namespace hof
