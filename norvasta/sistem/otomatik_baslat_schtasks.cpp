// The Windows body: one Task Scheduler task, made from a task definition with schtasks. The tool's
// output is never parsed: its exit code alone decides.
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#include "norvasta/ayarlar.h"
#include "norvasta/ceviri.h"
#include "norvasta/platform/dosya.h"
#include "norvasta/platform/harf.h"
#include "norvasta/platform/surec.h"
#include "norvasta/sistem/arac_calistir.h"
#include "norvasta/sistem/otomatik_baslat.h"
#include "norvasta/sistem/otomatik_baslat_ic.h"
#include "norvasta/yollar.h"

namespace norvasta::sistem::otomatik_baslat {

namespace {

arac_calistir::Cikti schtasks_calistir(const std::vector<std::string>& argumanlar, bool kod_uyarisi = true) {
  return arac_calistir::calistir("schtasks", "gorev", argumanlar.front(), argumanlar, kod_uyarisi);
}

arac_calistir::Cikti sorgula() { return schtasks_calistir({"/query", "/tn", ayarlar::gorev_adi()}, false); }

std::string xml_metni(std::string_view metin) {
  std::string sonuc;
  for (const char c : metin) {
    switch (c) {
      case '&': sonuc += "&amp;"; break;
      case '<': sonuc += "&lt;"; break;
      case '>': sonuc += "&gt;"; break;
      case '"': sonuc += "&quot;"; break;
      case '\'': sonuc += "&apos;"; break;
      default: sonuc += c;
    }
  }
  return sonuc;
}

// The definition file is read by a tool running at the highest level: it is made only in the
// program's own folder, only as a new file (never one someone put there), and always removed.
class GeciciTanim {
 public:
  explicit GeciciTanim(std::string_view xml) {
    yollar::veri_dizinini_hazirla();
    const std::u16string metin = platform::harf::utf16(xml);
    std::string bayt = "\xFF\xFE";  // UTF-16 LE with its byte-order mark, as the tool reads it
    for (const char16_t c : metin) {
      bayt += static_cast<char>(c & 0xFF);
      bayt += static_cast<char>(c >> 8);
    }
    std::random_device kaynak;
    for (int deneme = 0;; ++deneme) {
      const auto yol = yollar::veri_dizini() / ("gorev-" + std::to_string(kaynak()) + ".xml");
      try {
        platform::dosya::YazmaDosyasi dosya(yol, platform::dosya::YazmaDosyasi::Yeni{});
        yol_ = yol;
        dosya.yaz(bayt);
        dosya.kapat();
        return;
      } catch (const std::system_error& e) {
        if (e.code() != std::errc::file_exists || deneme >= 8) {
          kaldir();
          throw;
        }
      }
    }
  }
  ~GeciciTanim() { kaldir(); }
  GeciciTanim(const GeciciTanim&) = delete;
  GeciciTanim& operator=(const GeciciTanim&) = delete;

  std::string yol() const {
    const auto u8 = yol_.u8string();
    return std::string(u8.begin(), u8.end());
  }

 private:
  void kaldir() noexcept {
    if (yol_.empty()) return;
    std::error_code h;
    std::filesystem::remove(yol_, h);
    yol_.clear();
  }
  std::filesystem::path yol_;
};

}  // namespace

std::string gorev_tanimi(std::string_view komut, std::string_view kullanici) {
  const std::string k = xml_metni(kullanici);
  // Started at this user's logon with the highest rights, on battery power too, never stopped
  // after a time limit, and never a second copy beside a running one. Priority 4 is the normal
  // class with normal I/O and memory priority: the scheduler's default, 7, would run the packet
  // thread below every ordinary program.
  return "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
         "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n"
         "  <Triggers>\r\n"
         "    <LogonTrigger>\r\n"
         "      <Enabled>true</Enabled>\r\n"
         "      <UserId>" + k + "</UserId>\r\n"
         "    </LogonTrigger>\r\n"
         "  </Triggers>\r\n"
         "  <Principals>\r\n"
         "    <Principal id=\"Author\">\r\n"
         "      <UserId>" + k + "</UserId>\r\n"
         "      <LogonType>InteractiveToken</LogonType>\r\n"
         "      <RunLevel>HighestAvailable</RunLevel>\r\n"
         "    </Principal>\r\n"
         "  </Principals>\r\n"
         "  <Settings>\r\n"
         "    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>\r\n"
         "    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>\r\n"
         "    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>\r\n"
         "    <ExecutionTimeLimit>PT0S</ExecutionTimeLimit>\r\n"
         "    <Priority>4</Priority>\r\n"
         "    <Enabled>true</Enabled>\r\n"
         "  </Settings>\r\n"
         "  <Actions Context=\"Author\">\r\n"
         "    <Exec>\r\n"
         "      <Command>" + xml_metni(komut) + "</Command>\r\n"
         "    </Exec>\r\n"
         "  </Actions>\r\n"
         "</Task>\r\n";
}

namespace ic::schtasks {

using ceviri::D;

bool acik_mi() { return sorgula().kod == 0; }

Sonuc ac() {
  const std::string yol = ic::exe();
  // The path sits inside the quotes of the task command: a quote or a control character in it
  // would change what the task runs.
  if (!arac_calistir::yol_guvenli_mi(yol)) {
    return {false, D("baslangic.olusturulamadi", {{"ayrinti", "invalid character in the executable path"}})};
  }
  const auto kullanici = platform::surec::kullanici_kimligi();
  if (!kullanici) return {false, D("baslangic.olusturulamadi", {{"ayrinti", "the running user is unknown"}})};
  arac_calistir::Cikti c;
  try {
    const GeciciTanim tanim(gorev_tanimi("\"" + yol + "\"", *kullanici));
    c = schtasks_calistir({"/create", "/tn", ayarlar::gorev_adi(), "/xml", tanim.yol(), "/f"});
  } catch (const std::system_error& e) {
    // The error's own text: no path is in it.
    return {false, D("baslangic.olusturulamadi", {{"ayrinti", e.code().message()}})};
  }
  if (c.kod != 0) return {false, D("baslangic.olusturulamadi", {{"ayrinti", c.metin.trimmed()}})};
  return {true, D("baslangic.acildi")};
}

Sonuc kapat() {
  const auto sorgu = sorgula();
  // A query that did not run cannot tell that the task is absent.
  if (!sorgu.calisti) return {false, D("baslangic.silinemedi", {{"ayrinti", sorgu.metin.trimmed()}})};
  if (sorgu.kod != 0) return {true, D("baslangic.zaten_kapali")};
  const auto c = schtasks_calistir({"/delete", "/tn", ayarlar::gorev_adi(), "/f"});
  if (c.kod != 0) return {false, D("baslangic.silinemedi", {{"ayrinti", c.metin.trimmed()}})};
  return {true, D("baslangic.kapatildi")};
}

}  // namespace ic::schtasks

}  // namespace norvasta::sistem::otomatik_baslat
