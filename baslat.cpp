#include "norvasta/kimlik.h"
#include "norvasta/main.h"
#include "norvasta/platform/surec.h"

int main(int argc, char** argv) {
  // Before anything else: the shell groups the process's windows and tray icon under it.
  norvasta::platform::surec::uygulama_kimligini_ayarla(norvasta::UYGULAMA_KIMLIGI);
  return norvasta::main::calistir(argc, argv);
}
