/*
 * Polls a condition every 5 ms against the steady clock, which changes to the system time do not
 * move.
 */
#include "testing/wait_for.h"

#include <thread>

namespace kelbry::testing {

bool PollUntil(const std::function<bool()>& condition,
               std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    // Tested before the clock, so even a deadline already past gets one check.
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // poll: until the deadline
  }
}

std::string WaitFor(std::string_view what, const std::function<bool()>& condition,
                    std::chrono::milliseconds within) {
  if (PollUntil(condition, std::chrono::steady_clock::now() + within)) return "";
  return "waited " + std::to_string(within.count()) + " ms in vain for " + std::string(what);
}

}  // namespace kelbry::testing
