#pragma once
// Test support: two network namespaces joined by a veth pair, with addresses from a private
// range used only inside them, processes started inside either one, and a thread moved into
// one. Everything is removed by the destructor, also when a test fails part-way. Traffic in
// these tests goes only between the two veth addresses.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace norvasta::test {

// A child process with its standard output on a pipe. The destructor kills and reaps it.
class Surec {
 public:
  Surec(pid_t pid, int cikti_fd);
  Surec(Surec&& diger) noexcept;
  Surec& operator=(Surec&&) = delete;
  Surec(const Surec&) = delete;
  ~Surec();

  pid_t pid() const { return pid_; }
  // The next line of output without its line end; nullopt at end of output or after the wait.
  std::optional<std::string> satir(std::chrono::milliseconds sure);
  // Waits for the exit; the exit code, or nullopt when it is still running after the wait.
  std::optional<int> bekle(std::chrono::milliseconds sure);
  void oldur();

 private:
  pid_t pid_;
  int fd_;
  std::string tampon_;
  std::optional<int> kod_;
};

class AgAlani {
 public:
  static constexpr const char* SUNUCU_ADRES = "10.200.0.1";
  static constexpr const char* ISTEMCI_ADRES = "10.200.0.2";

  // Why such a set-up cannot be made here (not root, no namespaces), or nullopt when it can.
  static std::optional<std::string> kurulamaz_mi();

  // Creates both namespaces and the link; throws std::runtime_error with the failing step.
  AgAlani();
  ~AgAlani();
  AgAlani(const AgAlani&) = delete;
  AgAlani& operator=(const AgAlani&) = delete;

  const std::string& sunucu() const { return sunucu_; }
  const std::string& istemci() const { return istemci_; }
  // The veth end inside each namespace.
  const std::string& sunucu_arayuzu() const { return sunucu_; }
  const std::string& istemci_arayuzu() const { return istemci_; }

  // Runs a tool inside a namespace (through "ip netns exec"); exit code and output.
  int komut(const std::string& alan, const std::vector<std::string>& argv, std::string* cikti = nullptr) const;
  // Starts a program inside a namespace.
  Surec baslat(const std::string& alan, const std::vector<std::string>& argv) const;

  // Moves the calling thread into a namespace for its lifetime; threads it starts meanwhile
  // are born there. Throws std::runtime_error when setns fails.
  class Icinde {
   public:
    explicit Icinde(const std::string& alan);
    ~Icinde();
    Icinde(const Icinde&) = delete;
    Icinde& operator=(const Icinde&) = delete;

   private:
    int eski_fd_;
  };

 private:
  void kaldir() noexcept;
  std::string sunucu_;
  std::string istemci_;
  bool sunucu_var_ = false;
  bool istemci_var_ = false;
};

}  // namespace norvasta::test
