// A FIFO or a device in the place of each file the program reads: every reader treats it as
// absent, at once (a FIFO would otherwise hold the start for good), and sets nothing aside.
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "norvasta/arayuz/yardim_penceresi.h"
#include "norvasta/ayarlar.h"
#include "norvasta/ceviri.h"
#include "norvasta/kullanim_deposu.h"
#include "norvasta/kurallar.h"
#include "norvasta/profiller.h"
#include "norvasta/sistem/guvenlik_duvari_ic.h"
#include "norvasta/yollar.h"
#include "tests/yardimci/derleme_yollari.h"
#include "tests/yardimci/gecici_veri.h"

namespace norvasta {
namespace {

namespace fs = std::filesystem;
using ceviri::D;

enum class Tur { fifo, aygit };

// The null device's numbers: reading it gives an empty "file" that a reader would take for a
// damaged one and set aside.
bool yerlestir(const fs::path& yol, Tur tur) {
  fs::create_directories(yol.parent_path());
  fs::remove(yol);
  if (tur == Tur::fifo) return ::mkfifo(yol.c_str(), 0600) == 0;
  return ::mknod(yol.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0;
}

bool hala_yerinde(const fs::path& yol, Tur tur) {
  struct stat st {};
  if (::lstat(yol.c_str(), &st) != 0) return false;
  return tur == Tur::fifo ? S_ISFIFO(st.st_mode) : S_ISCHR(st.st_mode);
}

bool kenara_konan_var(const fs::path& klasor) {
  std::error_code ec;
  for (const auto& g : fs::recursive_directory_iterator(klasor, ec)) {
    if (g.path().filename().string().find(".bozuk") != std::string::npos) return true;
  }
  return false;
}

struct Yer {
  const char* ad;
  std::function<fs::path()> yol;
  std::function<bool()> yok_gibi;  // reads the file; true when the reader saw no file
};

TEST(DuzenliOlmayanDosya, HerOkuyucuYokSayar) {
  // A reader that blocks ends the test with a signal instead of hanging it.
  ::alarm(60);
  yollar::veri_dizinini_hazirla();
  const fs::path veri = yollar::veri_dizini();

  // The shipped language files and help pages, copied so that one can be replaced.
  const fs::path paket = test::yeni_klasor("paket");
  fs::copy(fs::path(NORVASTA_DILLER_DIZINI), paket / "diller", fs::copy_options::recursive);
  fs::create_directories(paket / "yardim" / "en");
  arayuz::yardim_penceresi::klasor_ayarla(paket / "yardim");

  const std::vector<Yer> yerler = {
      {"rules", [&] { return veri / "kurallar.json"; },
       [&] { return kurallar::KuralDeposu(veri / "kurallar.json").hepsi().empty(); }},
      {"profiles", [&] { return veri / "profiller.json"; },
       [&] { return profiller::ProfilDeposu(veri / "profiller.json").adlar().empty(); }},
      {"usage", [&] { return veri / "kullanim.json"; },
       [&] {
         const kullanim_deposu::KullanimDeposu depo(veri / "kullanim.json");
         return depo.kullanim().toplam("x") == 0;
       }},
      {"preferences", [] { return yollar::ayarlar_dosyasi(); }, [] { return ayarlar::ayarlari_oku().empty(); }},
      {"block table", [] { return sistem::guvenlik_duvari::tablo::dosya(); },
       [] { return sistem::guvenlik_duvari::tablo::bizim_kurallarimiz().empty(); }},
      {"language file", [&] { return paket / "diller" / "tr.json"; },
       [&] {
         ceviri::dizin_ayarla(paket / "diller");
         ceviri::dili_ayarla("tr");
         const bool ingilizce = D("main.baslatilamadi", {{"ad", "N"}}) == QStringLiteral("N could not start");
         ceviri::dili_ayarla("en");
         return ingilizce;
       }},
      {"help page", [&] { return paket / "yardim" / "en" / "baslarken.md"; },
       [] { return arayuz::yardim_penceresi::konu_metni("baslarken") == D("yardim.bulunamadi"); }},
  };
  for (const Tur tur : {Tur::fifo, Tur::aygit}) {
    const char* tur_adi = tur == Tur::fifo ? "FIFO" : "device";
    for (const auto& y : yerler) {
      SCOPED_TRACE(std::string(y.ad) + ", " + tur_adi);
      const fs::path yol = y.yol();
      if (!yerlestir(yol, tur)) {
        ADD_FAILURE() << "cannot make the special file (needs root for a device)";
        continue;
      }
      EXPECT_TRUE(y.yok_gibi());
      EXPECT_TRUE(hala_yerinde(yol, tur));
      EXPECT_FALSE(kenara_konan_var(yol.parent_path()));
      fs::remove(yol);
    }
  }
  ::alarm(0);
}

}  // namespace
}  // namespace norvasta
