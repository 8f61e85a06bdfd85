#include "screen/row_scroll.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace hof {
namespace {

// A row's fingerprint: rows with other fingerprints differ; equal ones are taken as equal (a
// rare collision only makes a scroll look better than it is, and the painter's pricing, which
// paints from the real cells, then passes it over).
std::uint64_t row_hash(const std::vector<Look>& looks, DisplaySize window, int row) {
  std::uint64_t hash = 14695981039346656037u;
  const std::size_t first = cell_index(window.columns, row, 1);
  for (std::size_t at = first; at < first + static_cast<std::size_t>(window.columns); ++at) {
    const Look& look = looks[at];
    // One step per cell, of its three bytes.
    const std::uint64_t cell =
        static_cast<std::uint64_t>(look.look_code) |
        static_cast<std::uint64_t>(static_cast<std::uint8_t>(look.foreground)) << 8 |
        static_cast<std::uint64_t>(static_cast<std::uint8_t>(look.background)) << 16;
    hash = (hash ^ cell) * 1099511628211u;
  }
  return hash;
}

struct Candidate {
  RowScroll scroll;
  int gain = 0;  // rows put in place, less the rows taken out of place
};

}  // namespace

std::vector<RowScroll> scrolls_to_price(const std::vector<Look>& shown,
                                        const std::vector<Look>& target, DisplaySize window,
                                        bool scroll_regions, const Look& blank) {
  const int rows = window.rows;
  std::vector<std::uint64_t> shown_rows(static_cast<std::size_t>(rows) + 1);
  std::vector<std::uint64_t> target_rows(static_cast<std::size_t>(rows) + 1);
  const std::vector<Look> blank_row(static_cast<std::size_t>(window.columns), blank);
  const std::uint64_t blank_hash = row_hash(blank_row, DisplaySize{1, window.columns}, 1);
  for (int row = 1; row <= rows; ++row) {
    shown_rows[static_cast<std::size_t>(row)] = row_hash(shown, window, row);
    target_rows[static_cast<std::size_t>(row)] = row_hash(target, window, row);
  }
  const auto at = [](const std::vector<std::uint64_t>& hashes, int row) {
    return hashes[static_cast<std::size_t>(row)];
  };
  // blank_gain[r]: over rows 1..r, the blank rows of the target, which a scroll brings in
  // blank, less the rows that the terminal shows in place already, which it would take out.
  std::vector<int> blank_gain(static_cast<std::size_t>(rows) + 1, 0);
  for (int row = 1; row <= rows; ++row) {
    const bool same = at(shown_rows, row) == at(target_rows, row);
    const bool comes_blank = at(target_rows, row) == blank_hash;
    blank_gain[static_cast<std::size_t>(row)] =
        blank_gain[static_cast<std::size_t>(row) - 1] + (comes_blank ? 1 : 0) - (same ? 1 : 0);
  }

  Candidate whole;
  Candidate band;
  std::vector<int> moved_gain(static_cast<std::size_t>(rows) + 1, 0);
  for (int count = 1; count < rows; ++count) {
    // moved_gain[r]: over rows 1..r, the rows that the scroll puts in place (target row i as
    // shown row i + count) less those it takes out of place.
    for (int row = 1; row + count <= rows; ++row) {
      const bool lands = at(target_rows, row) == at(shown_rows, row + count);
      const bool same = at(shown_rows, row) == at(target_rows, row);
      moved_gain[static_cast<std::size_t>(row)] =
          moved_gain[static_cast<std::size_t>(row) - 1] + (lands ? 1 : 0) - (same ? 1 : 0);
    }
    const auto gain = [&](int top, int bottom) {
      const auto moved_end = static_cast<std::size_t>(bottom - count);
      return moved_gain[moved_end] - moved_gain[static_cast<std::size_t>(top) - 1] +
             blank_gain[static_cast<std::size_t>(bottom)] - blank_gain[moved_end];
    };
    const int whole_gain = gain(1, rows);
    if (whole_gain > whole.gain) whole = Candidate{RowScroll{1, rows, count}, whole_gain};
    if (!scroll_regions) continue;
    // For each bottom, the best top is the one with the least moved gain before it.
    int best_top = 1;
    for (int bottom = count + 1; bottom <= rows; ++bottom) {
      const int top = bottom - count;
      if (moved_gain[static_cast<std::size_t>(top) - 1] <
          moved_gain[static_cast<std::size_t>(best_top) - 1]) {
        best_top = top;
      }
      if (best_top == 1 && bottom == rows) continue;  // the whole window, priced above
      const int band_gain = gain(best_top, bottom);
      if (band_gain > band.gain) band = Candidate{RowScroll{best_top, bottom, count}, band_gain};
    }
  }
  std::vector<Candidate> found;
  for (const Candidate& candidate : {whole, band}) {
    if (candidate.gain > 0) found.push_back(candidate);
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const Candidate& a, const Candidate& b) { return a.gain > b.gain; });
  std::vector<RowScroll> scrolls;
  for (const Candidate& candidate : found) scrolls.push_back(candidate.scroll);
  return scrolls;
}

std::vector<Look> after_scroll(const std::vector<Look>& shown, DisplaySize window,
                               const RowScroll& scroll, const Look& blank) {
  std::vector<Look> looks = shown;
  const auto row_start = [&](std::vector<Look>& grid, int row) {
    return grid.begin() + static_cast<std::ptrdiff_t>(cell_index(window.columns, row, 1));
  };
  std::copy(row_start(looks, scroll.top + scroll.count), row_start(looks, scroll.bottom + 1),
            row_start(looks, scroll.top));
  std::fill(row_start(looks, scroll.bottom - scroll.count + 1), row_start(looks, scroll.bottom + 1),
            blank);
  return looks;
}

}  // namespace hof
