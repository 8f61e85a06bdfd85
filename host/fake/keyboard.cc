/*
 * Keeps scripted keys sorted by tick and lets the shared clock alone decide which have arrived: a
 * key is waiting once its tick is not later than the clock's. Waits and reads move that clock to
 * the next event, then run the actions now due. Reads and discards drop keys from the list, while
 * an action that has run stays in its list with an empty function.
 */
#include "host/fake/keyboard.h"

#include <algorithm>

namespace hof {

void FakeKeyboard::type_at(std::uint64_t tick, std::size_t bytes) {
  // upper_bound puts a key behind those of the same tick, so keys typed for one tick are read in
  // the order they were scripted.
  const auto later =
      std::upper_bound(arrivals_.begin(), arrivals_.end(), tick,
                       [](std::uint64_t at, const Arrival& arrival) { return at < arrival.tick; });
  arrivals_.insert(later, Arrival{tick, bytes});
}

void FakeKeyboard::at_tick(std::uint64_t tick, std::function<void()> action) {
  actions_.push_back(Action{tick, std::move(action)});
}

std::size_t FakeKeyboard::waiting_bytes() {
  if (!connected_) return 0;
  std::size_t bytes = 0;
  for (const Arrival& arrival : arrivals_) {
    if (arrival.tick <= clock_.ticks()) bytes += arrival.bytes;
  }
  return std::min(bytes, capacity_);
}

void FakeKeyboard::wait_for_input(std::chrono::milliseconds limit) {
  ++waits_;
  note("wait");
  // Without a limit, a day at a time: a test whose pause no key ends still moves on.
  constexpr std::int64_t kDay = 24 * 60 * 60 * 1000;
  const std::int64_t bounded = limit == kNoLimit ? kDay : limit.count();
  // A limit of 0 becomes 1 ms, so a loop of zero waits still moves time on.
  const auto limit_ms = static_cast<std::uint64_t>(std::max<std::int64_t>(1, bounded));
  std::uint64_t until = clock_.now_ms() + limit_ms;
  if (connected_) {
    for (const Arrival& arrival : arrivals_) {
      if (arrival.tick > clock_.ticks()) {
        until = std::min(until, FakeTickClock::start_of(arrival.tick));
        // Arrivals are sorted, so the first future one is the earliest; actions are not, so all
        // are looked at.
        break;
      }
    }
  }
  for (const Action& action : actions_) {
    if (action.run && action.tick > clock_.ticks()) {
      until = std::min(until, FakeTickClock::start_of(action.tick));
    }
  }
  clock_.advance_to_ms(until);
  if (type_every_wait_) type_at(clock_.ticks());
  run_actions_due();
}

void FakeKeyboard::make_room() {
  if (waiting_bytes() >= capacity_) discard_waiting();
}

void FakeKeyboard::discard_waiting() {
  ++discards_;
  note("discard");
  std::erase_if(arrivals_,
                [this](const Arrival& arrival) { return arrival.tick <= clock_.ticks(); });
}

bool FakeKeyboard::read_key() {
  note("read");
  if (connected_) {
    // The first action still to run, the signal that may come before the key.
    const Action* signal = nullptr;
    for (const Action& action : actions_) {
      if (action.run && (signal == nullptr || action.tick < signal->tick)) signal = &action;
    }
    // On a tie the action wins and the key stays queued for the next read.
    if (signal != nullptr && (arrivals_.empty() || signal->tick <= arrivals_.front().tick)) {
      clock_.advance_to(signal->tick);
      run_actions_due();
      return false;
    }
    if (!arrivals_.empty()) {
      clock_.advance_to(arrivals_.front().tick);
      arrivals_.erase(arrivals_.begin());
    }
  }
  ++keys_read_;
  return true;
}

void FakeKeyboard::note(const std::string& call) {
  if (call == "wait" && !calls_.empty() && calls_.back() == "wait") return;
  calls_.push_back(call);
}

void FakeKeyboard::run_actions_due() {
  for (Action& action : actions_) {
    if (action.run && action.tick <= clock_.ticks()) {
      // Moved out and emptied before the call, so an action that itself waits or reads does not
      // run a second time.
      auto run = std::move(action.run);
      action.run = nullptr;
      run();
    }
  }
}

}  // namespace hof
