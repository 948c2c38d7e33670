// The board's new users day by day, found as a run of kelbry finds them:
// the same phases over the same files, the listing's order, without a
// console, a pause or a file written.
#ifndef KELBRY_TOOLS_KELBRY_FEED_BOARD_DAYS_H_
#define KELBRY_TOOLS_KELBRY_FEED_BOARD_DAYS_H_

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "listing/day_list.h"
#include "platform/env.h"

namespace kelbry {

struct BoardDay {
  std::string date;  // the listing's MM/DD/YY
  std::vector<NewUserEntry> users;  // in listing order
};

struct BoardDays {
  std::string title;       // the status record's title, as the listing shows it
  std::vector<BoardDay> days;  // yesterday first; only days with users shown
  std::string newest_date;  // yesterday's MM/DD/YY
};

// Reads the board in `dir` (one parameter, as kelbry takes it) through
// `env`, leaving out the users numbered in `excluded`. Returns kelbry's
// exit status; a failure leaves its lines as kelbry's run would.
int ReadBoardDays(Env& env, std::string_view dir, const std::set<int>& excluded,
                  BoardDays& board);

// kelbry's lines for standard error after a run of `env` that ended with
// `exit_code`, each "PROGRAM: ..." and a line end; a failure that named no
// file is told by its status.
std::string BoardDiagnostic(Env& env, int exit_code, std::string_view program);

}  // namespace kelbry

#endif  // KELBRY_TOOLS_KELBRY_FEED_BOARD_DAYS_H_
