// Test support: a fault names the place of the call that the caller made, not a place inside
// the service that raised it.
#pragma once

#include <gtest/gtest.h>

#include "services/run_error.h"

namespace hof {

// Success when the action, handed a call site of its caller, raises the ordinary fault
// `number` carrying that site's place. The action passes the site on as the service's last
// argument: [&](const CallSite& site) { channels.read_line(7, site); }.
template <typename Action>
::testing::AssertionResult raises_at_callers_place(int number, Action&& action) {
  const CallSite site = CallSite::current();
  try {
    action(site);
  } catch (const RunError& error) {
    if (error.number() != number) {
      return ::testing::AssertionFailure() << "fault " << error.number() << " \"" << error.text()
                                           << "\", expected fault " << number;
    }
    if (error.place() != place_of(site)) {
      return ::testing::AssertionFailure()
             << "fault " << number << " at " << format_place(error.place())
             << ", but the caller's call is at " << format_place(place_of(site));
    }
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "no fault; expected fault " << number;
}

}  // namespace hof
