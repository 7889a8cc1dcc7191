// The text writer's thread: the windows of a text copy handed over one at a time are built and
// written there, in the order they were handed, while the writing pass goes on with the headers.
// The sort phase asks it to write a window and to wait for the writes; without a thread (one
// processor, or a host that refuses one) each window is written at once on the calling thread.
//
// Contract: a window's job may read and write files, never ends the run (no FatalError, no
// exception) and returns false when it failed, having kept what the caller needs to tell the
// failure; every window handed over after a failed one is dropped unwritten, so that nothing lands
// after a failed write. Only one thread hands over windows, starts and ends the writer.
#pragma once

#include <functional>

using WindowWrite = std::function<bool()>;

// Starts the thread; false when the host gives none, and every window is then written here.
bool StartWindowWriter();
// True between a StartWindowWriter that started the thread and the end of the writes.
bool WindowWriterRunning();
// Writes the window: handed to the thread when it runs (true), else run here (its result).
bool WriteWindowBehind(WindowWrite write);
// True once a window handed over has failed (a cheap look, for every window).
bool WindowWritesFailed();
// Waits for every window handed over and ends the thread; false when one failed.
bool WaitForWindowWrites();
// Drops what has not begun, waits for the window being written and ends the thread: for a run
// that ends in a fatal error, whose files are deleted anyway.
void DropWindowWrites();
