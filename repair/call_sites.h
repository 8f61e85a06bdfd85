// The places of the program's own call sites, beside the run sequence that makes the calls.
//
// Every call of the repair logic that can end the run with a fault hands the service its fixed
// place, site::kName, and the fault report shows it as the address; so an address names one
// step of the run, whatever is edited around the call. The list itself is call_sites.def, which
// the build also reads to write the manual page's list of addresses.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "services/run_error.h"

namespace hof {

namespace site {

#define HOF_CODE_SEGMENT(segment) inline constexpr std::uint16_t kCodeSegment = segment;
#define HOF_CALL_SITE(name, offset, step) inline constexpr Place name{kCodeSegment, offset};
#include "repair/call_sites.def"
#undef HOF_CALL_SITE
#undef HOF_CODE_SEGMENT

}  // namespace site

// One call site: its place and the step of the run that it names.
struct CallSite {
  Place place;
  std::string_view step;
};

inline constexpr std::array kCallSites = {
#define HOF_CODE_SEGMENT(segment)
#define HOF_CALL_SITE(name, offset, step) CallSite{site::name, step},
#include "repair/call_sites.def"
#undef HOF_CALL_SITE
#undef HOF_CODE_SEGMENT
};

// Whether no two sites share an address, and no two a step.
constexpr bool sites_are_distinct(const auto& sites) {
  for (std::size_t i = 0; i < sites.size(); ++i) {
    for (std::size_t j = i + 1; j < sites.size(); ++j) {
      if (sites[i].place == sites[j].place || sites[i].step == sites[j].step) return false;
    }
  }
  return true;
}

static_assert(sites_are_distinct(kCallSites), "two call sites share an address or a step");

}  // namespace hof
