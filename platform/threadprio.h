#pragma once
// Thread priorities. Under Linux's normal scheduler a thread's priority is
// its nice value, which setpriority() sets for one thread by its id.

namespace kv {

// How far below normal the lowest priority lies: two steps, as the class
// library's lowest is. Not nice 19: the scheduler may then leave a runnable
// thread waiting for minutes beside busy programs, and whoever waits for it
// (a closing window) waits as long; an unprivileged program cannot raise it
// back.
inline constexpr int kLowestPrioritySteps = 2;

// Gives the calling thread the lowest priority: its nice value (inherited
// from the thread that made it) raised by kLowestPrioritySteps, at most to
// 19. False when the system refused.
bool setCurrentThreadLowestPriority();

// The calling thread's nice value.
int currentThreadNice();

}  // namespace kv
