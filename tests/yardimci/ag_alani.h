#pragma once
// Test support: two network namespaces joined by a veth pair, with addresses from a private
// range used only inside them, processes started inside either one, and a thread moved into
// one. Two other layouts: the client's veth enslaved to a bridge that carries its address, and a
// router namespace between the two (each on its own half of the range). Everything is removed by
// the destructor, also when a test fails part-way. Traffic in these tests goes only between the
// namespaces' own addresses.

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
  // The router layout: the server's half and the client's half of the range.
  static constexpr const char* YONLENDIRILEN_ISTEMCI_ADRES = "10.200.0.130";
  static constexpr const char* YONLENDIRICI_SUNUCU_TARAFI = "10.200.0.126";
  static constexpr const char* YONLENDIRICI_ISTEMCI_TARAFI = "10.200.0.254";

  enum class Duzen {
    dogrudan,     // server <-veth-> client
    kopru,        // server <-veth-> [bridge with the veth enslaved, the address on the bridge] client
    yonlendirici  // server <-veth-> router (forwarding) <-veth-> client
  };

  // Why such a set-up cannot be made here (not root, no namespaces), or nullopt when it can.
  static std::optional<std::string> kurulamaz_mi();

  // Creates the namespaces and the links; throws std::runtime_error with the failing step.
  explicit AgAlani(Duzen duzen = Duzen::dogrudan);
  ~AgAlani();
  AgAlani(const AgAlani&) = delete;
  AgAlani& operator=(const AgAlani&) = delete;

  const std::string& sunucu() const { return sunucu_; }
  const std::string& istemci() const { return istemci_; }
  // Empty outside the router layout.
  const std::string& yonlendirici() const { return yonlendirici_; }
  // Where the backend under test runs: the router in that layout, else the client.
  const std::string& izlenen() const { return duzen_ == Duzen::yonlendirici ? yonlendirici_ : istemci_; }
  // The veth end inside each namespace.
  const std::string& sunucu_arayuzu() const { return sunucu_; }
  const std::string& istemci_arayuzu() const { return istemci_; }
  // The bridge in the client namespace (bridge layout only).
  std::string kopru_arayuzu() const { return istemci_ + "b"; }

  // Runs a tool inside a namespace (through "ip netns exec"); exit code and output.
  int komut(const std::string& alan, const std::vector<std::string>& argv, std::string* cikti = nullptr) const;
  // Starts a program inside a namespace (through "ip netns exec", which mounts a /sys of the
  // namespace's own: the cgroup tree is not there). yalniz_ag: the program only joins the network
  // namespace and sees the file systems the test sees.
  Surec baslat(const std::string& alan, const std::vector<std::string>& argv, bool yalniz_ag = false) const;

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
  Duzen duzen_;
  std::string sunucu_;
  std::string istemci_;
  std::string yonlendirici_;
  std::vector<std::string> kurulan_;  // namespaces made so far
};

}  // namespace norvasta::test
