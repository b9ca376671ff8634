#pragma once

namespace Pravik::StartedAhead {

// A runner that a suite run started ahead of its test case's turn (StartAheadVariable) gets
// as far as it can without acting, then waits for one byte on its standard input. Until
// then what it writes to its standard output and error is held back: shown when its turn
// comes, dropped when its input ends first (the run did not need it after all).

// Whether this process was started ahead; if so, its output is held from now on.
void begin();
// Whether this runner was started ahead and its turn has not come yet.
bool isWaiting();
// Waits for the turn once and shows what was held; false when the turn never came. True at
// once in a runner that was not started ahead, or whose turn has come already.
bool waitForTurn();
// Whether its input ended before the turn came: the test case it was set up for never ran.
bool wasCalledOff();

} // namespace Pravik::StartedAhead
