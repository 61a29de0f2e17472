#include "norvasta/platform/is_parcacigi.h"

#include <string>

#include <pthread.h>

namespace norvasta::platform::is_parcacigi {

void ad_ver(std::string_view ad) {
  const std::string kisa(ad.substr(0, 15));
  ::pthread_setname_np(::pthread_self(), kisa.c_str());
}

}  // namespace norvasta::platform::is_parcacigi
