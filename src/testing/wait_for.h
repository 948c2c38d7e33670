// The one wait of the tests for what another process or thread does: a
// condition polled until it holds or its deadline passes, never a fixed
// delay standing in for it.
#ifndef KELBRY_TESTING_WAIT_FOR_H_
#define KELBRY_TESTING_WAIT_FOR_H_

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace kelbry::testing {

// Whether `condition` came to hold before `deadline`.
bool PollUntil(const std::function<bool()>& condition,
               std::chrono::steady_clock::time_point deadline);

// Empty when `condition` came to hold within `within`, else a line naming
// `what` was waited for, for the test's failure.
std::string WaitFor(std::string_view what, const std::function<bool()>& condition,
                    std::chrono::milliseconds within = std::chrono::seconds(20));

}  // namespace kelbry::testing

#endif  // KELBRY_TESTING_WAIT_FOR_H_
