#pragma once
// Test support: a cgroup v2 group of the test's own (a unique name under the tree's root), with
// the test process moved into it, so that kernel programs attached there see only the test's
// processes (those it starts are born there). The destructor moves the process back and removes
// the group.

#include <filesystem>
#include <optional>
#include <string>

namespace norvasta::test {

class DenemeCgroup {
 public:
  // Why no such group can be made here (no cgroup v2 tree, not root), or nullopt.
  static std::optional<std::string> kurulamaz_mi();
  // Throws std::runtime_error with the failing step.
  DenemeCgroup();
  ~DenemeCgroup();
  DenemeCgroup(const DenemeCgroup&) = delete;
  DenemeCgroup& operator=(const DenemeCgroup&) = delete;

  const std::filesystem::path& yol() const { return yol_; }

 private:
  std::filesystem::path onceki_;
  std::filesystem::path yol_;
};

}  // namespace norvasta::test
