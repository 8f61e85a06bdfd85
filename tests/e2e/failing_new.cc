// hof_failing_new: a library that a test preloads into a program (LD_PRELOAD) so that one large
// allocation fails, as the environment asks:
//   HOF_FAIL_NEW_FROM=N        the first allocation through operator new of N bytes or more
//                              fails; the ones after it do not, as after a passing shortage
//   HOF_FAIL_NEW_WITH=other    it throws std::runtime_error, an exception of another kind than
//                              the std::bad_alloc of a lack of memory
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <stdexcept>

namespace {

std::size_t failing_size() {
  static const std::size_t from = [] {
    const char* value = std::getenv("HOF_FAIL_NEW_FROM");
    // A size beyond what a 32-bit host can hold is taken as the largest, which none reaches.
    const unsigned long long asked = value == nullptr ? 0 : std::strtoull(value, nullptr, 10);
    return static_cast<std::size_t>(std::min<unsigned long long>(asked, SIZE_MAX));
  }();
  return from;
}

bool fails_otherwise() {
  static const bool other = [] {
    const char* value = std::getenv("HOF_FAIL_NEW_WITH");
    return value != nullptr && value[0] == 'o';
  }();
  return other;
}

std::atomic<bool> g_failed{false};

}  // namespace

void* operator new(std::size_t size) {
  if (failing_size() != 0 && size >= failing_size() && !g_failed.exchange(true)) {
    if (fails_otherwise()) throw std::runtime_error("not a lack of memory");
    throw std::bad_alloc();
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
