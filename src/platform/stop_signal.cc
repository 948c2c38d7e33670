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
  internal::OnStopSignalCleared();
}

void EndForStopSignal() { EndRun(128 + StopSignal()); }

}  // namespace kelbry
