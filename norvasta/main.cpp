#include "norvasta/main.h"

#include <cstdio>
#include <string_view>

#include "norvasta/ayarlar.h"
#include "norvasta/gunluk.h"
#include "norvasta/konum.h"

namespace norvasta::main {

int calistir(int argc, char** argv) {
  if (argc > 0 && argv[0] != nullptr) konum::baslangic_yolu_ayarla(argv[0]);
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--surum") {
      std::printf("%.*s\n", static_cast<int>(ayarlar::SURUM.size()), ayarlar::SURUM.data());
      return 0;
    }
  }
  gunluk::kur().bilgi("baslangic surum=%s", ayarlar::SURUM);
  gunluk::g().bilgi("cikis sebep=%s", "baslatma_tamamlanmadi");
  return 0;
}

}  // namespace norvasta::main
