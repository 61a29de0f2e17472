#pragma once
// A program state of the packet benchmark in a process of its own: what a process loads into the
// kernel (the kernel programs stay attached for the life of the process that loaded them) goes
// when it ends, so the rows with no program run with nothing of ours in the kernel.

#include <functional>
#include <memory>

#include <sys/types.h>

namespace norvasta::olcum {

class AyriSurec {
 public:
  // Forks; the child calls kur() and holds what it returns until the parent lets it go. Returns
  // once it holds it; throws (with the child's message) when kur() failed. Call with no other
  // thread of this process running.
  explicit AyriSurec(const std::function<std::shared_ptr<void>()>& kur);
  ~AyriSurec();
  AyriSurec(const AyriSurec&) = delete;
  AyriSurec& operator=(const AyriSurec&) = delete;

  // The child's CPU time so far (all its threads), in seconds.
  double cpu_sn() const;

 private:
  pid_t pid_ = -1;
  int birak_ = -1;  // closed: the child lets go and ends
};

}  // namespace norvasta::olcum
