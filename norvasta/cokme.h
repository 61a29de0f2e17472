#pragma once
// Crash hooks: every error that nothing handles, and every fatal fault, leaves a trace.
// - errors that end the start-up sequence on the main thread: ana_kanca (log, then stderr);
// - errors that would end any other thread or a worker job: every thread body and job has a
//   catch boundary that calls thread_kancasi (log only; the thread is over, the process goes on);
// - errors that escape anyway (std::terminate): logged, then the default handling, which aborts;
// - fatal faults (access violation, abort, ...): the report appended to "cokme.log".
// No Qt; usable from every layer.

#include <exception>
#include <string>
#include <string_view>

namespace norvasta::cokme {

// The origin field of the log line.
inline constexpr const char* ANA = "ana";
inline constexpr const char* THREAD = "thread";

// Installs the hooks, prepares the data folder and arms the fault writer on "cokme.log" in it:
// kancalari_kur, then dosyayi_kur.
void izini_kur();

// The hooks alone, touching no file. Call once, first thing on the main thread, before any Qt
// object exists. A second call does nothing.
void kancalari_kur();

// Prepares the data folder and arms the fault writer on "cokme.log" in it. Start-up calls it only
// once the rights and the folder are known to be fit: without them nothing may be written. An I/O
// error of the folder, the file or the writer is logged as a warning and leaves the writer off.
// A second call does nothing.
void dosyayi_kur();

// The ERROR line "yakalanmamis istisna nereden=<yer> tur=<type>" and the report (the calls
// that led here, then the type and, for std::system_error, its code; never what()). yer is
// ANA or THREAD. Never throws: a failure while writing the line is swallowed.
void yakalanmamis(const char* yer, const std::exception_ptr& hata) noexcept;

// The main-thread hook: the log line with ANA, then the standard report (with the error's
// message) on the standard error stream. The caller ends with exit code 1.
void ana_kanca(const std::exception_ptr& hata) noexcept;

// The hook for any other thread and for worker jobs: the log line with THREAD, nothing else.
// Call it from the catch boundary: catch (...) { cokme::thread_kancasi(std::current_exception()); }
void thread_kancasi(const std::exception_ptr& hata) noexcept;

// The report text of an error as the log line carries it (exposed for tests).
std::string rapor(const std::exception_ptr& hata);

}  // namespace norvasta::cokme
