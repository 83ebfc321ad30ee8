#pragma once
// The end of a session: SIGTERM, SIGINT and SIGHUP (a logout, a service
// manager, Ctrl+C) become a quit request on the event loop. The handler only
// writes a byte to a pipe; the GUI thread then lets running work stop,
// rejects the open dialogs and message boxes without waiting for an answer,
// and closes the main window as a user's close does (settings stored,
// temporary pages removed when the program returns). A second signal while
// that runs ends the program at once.
#include <QWidget>
#include <functional>

namespace kv {

// Asks work that must not be cut short (a transfer and its rollback) to
// stop; true while it still runs. The close waits for it, rejecting only
// message boxes meanwhile (one the work opened would keep it from stopping).
using StopWork = std::function<bool()>;

// Called first in main: from now on the three signals are only noted, so
// that one during start-up lets the program end cleanly (QuitRequested())
// rather than cutting it off. A signal that was ignored when the program
// started (nohup) stays ignored. Idempotent.
void CatchQuitSignals();

// Called once the application object exists (the programs' application
// object does): from now on any event loop serves a signal, a box's own
// loop included. Until QuitOnSignals names the main window, serving it
// rejects every dialog and box open in the start-up (a notice) and every
// one it opens later, so the start-up runs to its end without waiting for
// a click and the program, seeing QuitRequested(), ends. Nothing unless
// CatchQuitSignals ran. Idempotent.
void ServeQuitSignals();

// From now on the three signals close mainWindow; one noted before is
// served by the first turn of the event loop.
void QuitOnSignals(QWidget* mainWindow, StopWork stopWork = {});

// Whether a signal asked the program to end: for long work that handles no
// events and must look for itself. Any thread.
bool QuitRequested();

// A descriptor that becomes readable when a signal asks the program to end,
// for a blocking wait outside the event loop to poll beside its own (it
// stays readable until an event loop serves the request); -1 unless
// CatchQuitSignals ran. Never read from it.
int QuitSignalFd();

}  // namespace kv
