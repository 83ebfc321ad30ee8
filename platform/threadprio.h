#pragma once
// Thread priorities. Under Linux's normal scheduler a thread's priority is
// its nice value, which setpriority() sets for one thread by its id.

namespace kv {

// Gives the calling thread the lowest priority (nice 19). False when the
// system refused.
bool setCurrentThreadLowestPriority();

// The calling thread's nice value.
int currentThreadNice();

}  // namespace kv
