// Work that may take long, done while the window stays usable: on a thread of its own, while the calling
// thread serves the application's events. A copy into a slow disk or a share that stopped answering would
// otherwise freeze the window, and the desktop would offer to end it as "not responding".
#pragma once

#include <functional>

// Runs work on a thread of its own and returns when it is done, serving the application's events on the
// calling thread meanwhile (at least every 50 ms) when that is the application's thread, and calling eachPass
// there as often. Without an application, or on another thread than the application's, and without eachPass,
// work runs directly. work must not touch the window: it runs beside it.
void runServingEvents(const std::function<void()> &work, const std::function<void()> &eachPass = {});
