// Test support: the fault number that an action raises.
#pragma once

#include "services/run_error.h"

namespace hof {

// The number of the fault that the action raises, or 0 when it returns.
template <typename Action>
int fault_of(Action&& action) {
  try {
    action();
  } catch (const RunError& error) {
    return error.number();
  }
  return 0;
}

}  // namespace hof
