#pragma once
// What the crash hooks need of the OS: a fatal-fault writer that appends a report to an open
// file when the process dies of a fault no error handling can catch, the calling thread's
// stack, and the type name of an error.

#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace norvasta::platform::cokme {

// Opens the crash file for appending (created owner-only when missing) and arms the writer on
// it for the rest of the process: on a fatal fault (access violation, abort, bus error,
// illegal instruction, arithmetic fault) a line naming the fault and the stack of every thread,
// the faulting one first and marked as current, are appended before the process dies. The
// handler only writes to that file descriptor; nothing is opened or allocated when the fault
// happens. Throws std::system_error (the OS error number) when the file cannot be opened or
// the writer cannot be armed; the writer then stays off. A second call does nothing.
void yaziciyi_kur(const std::filesystem::path& dosya);

// True once yaziciyi_kur has armed the writer.
bool yazici_kurulu();

// The calling thread's stack, most recent call first, the first atla frames (below this
// function's own) left out: one entry per frame, "function+0xoffset" or, without a symbol,
// "module+0xoffset" (the module's file name only, never its folder).
std::vector<std::string> yigin(int atla = 0);

// The stack where the error held by hata was created (thrown), most recent call first, in
// yigin's form; where debug information allows, each frame ends in " (file:line)" with the
// source file's name only. Empty when that throw was not seen (too long ago, or by a library
// the hook does not reach).
std::vector<std::string> firlatma_yigini(const std::exception_ptr& hata);

// The type name of the error held by hata; "?" for an error without a type or an empty hata.
std::string tur_adi(const std::exception_ptr& hata);

}  // namespace norvasta::platform::cokme
