// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// SIGTERM (the session ending) and SIGINT turned into something an event
// loop can wait for: each signal writes one byte to a pipe whose read end
// the loop watches, so the program ends the ordinary way and still saves
// what it saves on quitting. The handler does nothing but write the byte.
//
// The handlers and the pipe stay for the life of the process.

namespace orvalin::platform {

// Installs the handlers on the first call and returns the pipe's read end
// (the same one on later calls); -1 when no pipe could be made, in which
// case the signals keep their default action.
int quitSignalDescriptor();

// Takes one signal's byte from the pipe, once the loop saw it readable.
void takeQuitSignal();

}  // namespace orvalin::platform
