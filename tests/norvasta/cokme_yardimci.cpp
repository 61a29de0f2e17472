// Child process of the crash tests: arms the crash hooks, then ends the way argv[1] says.
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <thread>

#include <unistd.h>

#include "norvasta/cokme.h"

namespace {

// Sanitizers would report the null write themselves instead of letting it fault.
__attribute__((noinline, no_sanitize("address", "undefined"))) void bos_isaretciye_yaz() {
  volatile int* volatile p = nullptr;
  *p = 1;
}

[[noreturn]] void bekle() {
  for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
  norvasta::cokme::izini_kur();
  const std::string_view kip = argc > 1 ? argv[1] : "";
  if (kip == "bos-isaretci") {
    bos_isaretciye_yaz();
  } else if (kip == "abort") {
    std::abort();
  } else if (kip == "iki-thread") {
    // The thread exists once the constructor returns; it answers whenever it next runs.
    std::thread(bekle).detach();
    bos_isaretciye_yaz();
  } else if (kip == "thread-istisnasi") {
    std::thread([] { throw std::runtime_error("thread sonu"); }).join();
  }
  return 0;
}
