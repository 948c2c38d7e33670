#include "platform/stop_signal.h"

#include "platform/run_ended.h"

namespace kelbry {

void NoteStopSignal(int signal) {
  // The first one wins: it is the one raised again at the end.
  int none = 0;
  internal::stop_signal.compare_exchange_strong(none, signal, std::memory_order_relaxed);
  internal::OnStopSignalNoted();
}

void ClearStopSignal() {
  internal::stop_signal.store(0, std::memory_order_relaxed);
  internal::past_no_return.store(false, std::memory_order_relaxed);
  internal::OnStopSignalCleared();
}

void EndForStopSignal() { EndRun(128 + StopSignal()); }

void PassPointOfNoReturn() {
  // Set before the look, both in one order for every thread: a signal the
  // look misses came after the point, and is held.
  internal::past_no_return.store(true, std::memory_order_seq_cst);
  if (internal::stop_signal.load(std::memory_order_seq_cst) != 0) {
    internal::past_no_return.store(false, std::memory_order_seq_cst);
    EndForStopSignal();
  }
}

void ReturnBeforePointOfNoReturn() {
  internal::past_no_return.store(false, std::memory_order_seq_cst);
}

}  // namespace kelbry
