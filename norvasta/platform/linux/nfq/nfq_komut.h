#pragma once
// Runs a system tool (iptables, ip, tc) from an argument list, never through a shell, with a
// time limit; the packet backend and its namespace tests share it. Logs nothing.

#include <string>
#include <vector>

namespace norvasta::platform::nfq {

struct KomutSonucu {
  int kod;            // exit code; 126 when the tool could not be started, 124 on time-out
  std::string cikti;  // standard output followed by standard error
};

// The absolute path of a tool in the system folders (/usr/sbin, /usr/bin, /sbin, /bin): an
// elevated process never searches PATH. Empty when it is not there.
std::string arac_yolu(const std::string& ad);

// Runs argv[0] (a bare name is looked up by arac_yolu) with standard input from /dev/null,
// collecting its output; a tool still running after zaman_asimi_ms is killed.
KomutSonucu calistir(const std::vector<std::string>& argv, int zaman_asimi_ms = 20000);
// The same with `girdi` as the tool's standard input (small: it must fit a pipe's buffer).
KomutSonucu calistir_girdili(const std::vector<std::string>& argv, const std::string& girdi,
                             int zaman_asimi_ms = 20000);

}  // namespace norvasta::platform::nfq
