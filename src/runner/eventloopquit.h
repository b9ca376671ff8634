#pragma once

namespace Pravik {

// Leaves every running event loop of the thread with code. Without a running loop there is
// nothing to leave, and Qt's quit flag would only make the next local loop return at once.
void quitEventLoop(int code);

} // namespace Pravik
