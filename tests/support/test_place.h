// Test support: the place that a test hands a service when the place is not what it looks at.
#pragma once

#include "services/run_error.h"

namespace hof {

inline constexpr Place kTestPlace{0x7E57, 0x0001};

}  // namespace hof
