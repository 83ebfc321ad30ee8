#pragma once
// Completion lists that close with their window. A line edit's completion
// list (a file dialog's name box shows one while a name is typed) can still
// be open when Enter closes its dialog: it stays on the screen unseen,
// holding the pointer, and the next click anywhere in the program goes to
// it and is lost.
namespace kv {

// For the whole application, once: when a window is hidden, the completion
// lists of its widgets close too. The application object installs it.
void CloseCompletionListsWithTheirWindow();

}  // namespace kv
