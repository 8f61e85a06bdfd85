// Test support: a fault names the place that the caller handed the service, not a place of the
// service's own.
#pragma once

#include <gtest/gtest.h>

#include "services/run_error.h"

namespace hof {

// Success when the action, handed a place, raises the fault `number` carrying that place. The
// action passes the place on as the service's last argument:
// [&](Place place) { channels.read_line(7, place); }.
template <typename Action>
::testing::AssertionResult raises_at_callers_place(int number, Action&& action) {
  const Place place{0xCA11, 0xE4};
  try {
    action(place);
  } catch (const RunError& error) {
    if (error.number() != number) {
      return ::testing::AssertionFailure() << "fault " << error.number() << " \"" << error.text()
                                           << "\", expected fault " << number;
    }
    if (error.place() != place) {
      return ::testing::AssertionFailure()
             << "fault " << number << " at " << format_place(error.place()) << ", but the caller "
             << "handed " << format_place(place);
    }
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "no fault; expected fault " << number;
}

}  // namespace hof
