#include "norvasta/sistem/otomatik_baslat.h"

#include <mutex>
#include <utility>
#include <vector>

#include "norvasta/ayarlar.h"
#include "norvasta/ceviri.h"
#include "norvasta/konum.h"
#include "norvasta/sistem/arac_calistir.h"

namespace norvasta::sistem::otomatik_baslat {

using ceviri::D;

namespace {

std::mutex kaynak_kilidi;
std::function<std::string()> exe_kaynagi;

arac_calistir::Cikti schtasks(const std::vector<std::string>& argumanlar, bool kod_uyarisi = true) {
  return arac_calistir::calistir("schtasks", "gorev", argumanlar.front(), argumanlar, kod_uyarisi);
}

std::string exe() {
  std::function<std::string()> kaynak;
  {
    std::lock_guard kilit(kaynak_kilidi);
    kaynak = exe_kaynagi;
  }
  return kaynak ? kaynak() : konum::exe_yolu();
}

arac_calistir::Cikti sorgula() { return schtasks({"/query", "/tn", ayarlar::gorev_adi()}, false); }

}  // namespace

void exe_kaynagi_ayarla(std::function<std::string()> kaynak) {
  std::lock_guard kilit(kaynak_kilidi);
  exe_kaynagi = std::move(kaynak);
}

std::string baslatma_komutu() { return "\"" + exe() + "\""; }

bool acik_mi() { return sorgula().kod == 0; }

Sonuc ac() {
  const std::string yol = exe();
  // The path sits inside the quotes of the task command: a quote or a control character in it
  // would change what the task runs.
  if (!arac_calistir::yol_guvenli_mi(yol)) {
    return {false, D("baslangic.olusturulamadi", {{"ayrinti", "invalid character in the executable path"}})};
  }
  const auto c = schtasks(
      {"/create", "/tn", ayarlar::gorev_adi(), "/tr", "\"" + yol + "\"", "/sc", "onlogon", "/rl", "highest", "/f"});
  if (c.kod != 0) return {false, D("baslangic.olusturulamadi", {{"ayrinti", c.metin.trimmed()}})};
  return {true, D("baslangic.acildi")};
}

Sonuc kapat() {
  const auto sorgu = sorgula();
  // A query that did not run cannot tell that the task is absent.
  if (!sorgu.calisti) return {false, D("baslangic.silinemedi", {{"ayrinti", sorgu.metin.trimmed()}})};
  if (sorgu.kod != 0) return {true, D("baslangic.zaten_kapali")};
  const auto c = schtasks({"/delete", "/tn", ayarlar::gorev_adi(), "/f"});
  if (c.kod != 0) return {false, D("baslangic.silinemedi", {{"ayrinti", c.metin.trimmed()}})};
  return {true, D("baslangic.kapatildi")};
}

}  // namespace norvasta::sistem::otomatik_baslat
