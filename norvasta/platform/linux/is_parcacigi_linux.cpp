#include "norvasta/platform/is_parcacigi.h"

#include <string>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace norvasta::platform::is_parcacigi {

void ad_ver(std::string_view ad) {
  const std::string kisa(ad.substr(0, 15));
  ::pthread_setname_np(::pthread_self(), kisa.c_str());
}

// A nice value of this thread alone (Linux keeps one per thread): ten steps ahead of ordinary
// processes, still a fair-share thread that cannot starve the machine.
void oncelik_ver() noexcept { ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), -10); }

}  // namespace norvasta::platform::is_parcacigi
