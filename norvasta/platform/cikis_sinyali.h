#pragma once
// The system's requests to end (shutdown, logout, Ctrl+C: SIGTERM, SIGHUP, SIGINT here) turned
// into a readable descriptor, so that the program ends through its event loop as at any exit.
// The handler only writes one byte to a pipe; everything else runs on the loop's thread.

namespace norvasta::platform::cikis_sinyali {

// Installs the handlers once; the descriptor that becomes readable when one of the signals came,
// or -1 where the system has no such signals (or the pipe could not be made).
int kur();
// Empties the descriptor; true when a signal had come.
bool oku(int fd) noexcept;

}  // namespace norvasta::platform::cikis_sinyali
