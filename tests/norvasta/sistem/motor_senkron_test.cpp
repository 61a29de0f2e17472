// The start-up repair from two files that disagree, as a run that ended between the firewall
// step and the rules file's write leaves them: the rules file, and the firewall's own state (the
// fake netsh's, or the block table). After the repair both say the same.

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "norvasta/ayarlar.h"
#include "norvasta/ceviri.h"
#include "norvasta/json_dosyasi.h"
#include "norvasta/platform/yol.h"
#include "norvasta/sistem/guvenlik_duvari_ic.h"
#include "tests/norvasta/sistem/motor_komut_ortami.h"

namespace {

using nlohmann::json;
using norvasta::ceviri::D;
using norvasta::kurallar::Kural;
namespace fw = norvasta::sistem::guvenlik_duvari;

// The programs of the fixture and what each file says of them.
struct Programlar {
  std::string limitli;  // stored unblocked with a limit; the firewall blocks it
  std::string engelli;  // stored blocked; the firewall holds nothing for it
  std::string kotali;   // stored unblocked with a cut-off quota; the firewall blocks it
  std::string yetim;    // no stored rule; the firewall blocks it
  std::string baska;    // a program that rules not of ours name
};

struct SenkronTest : norvasta::test::KomutOrtami {
  // `ad` is UTF-8.
  std::string utf8_program(const std::string& ad) {
    const auto yol = norvasta::test::yeni_klasor("program") / norvasta::platform::yol::utf8_yol(ad);
    norvasta::test::dosya_yaz(yol, "x");
    return norvasta::platform::yol::utf8_metni(yol);
  }

  Programlar programlar() {
    // Letters the console's code page lacks: the listing gives this name back changed.
    return {utf8_program("A\xc4\x9f S\xc4\xb1n\xc4\xb1r\xc4\xb1.exe"), program("engelli.exe"), program("kotali.exe"),
            program("yetim.exe"), program("baska.exe")};
  }

  // The rules file as the last run left it, opened by a fresh store and engine as a start does.
  void kurallar_dosyasi(const Programlar& p) {
    json belge = json::object();
    for (const Kural& k : {Kural(anahtar(p.limitli), p.limitli, "Limitli", false, 1000, 0),
                           Kural(anahtar(p.engelli), p.engelli, "Engelli", true),
                           Kural(anahtar(p.kotali), p.kotali, "Kotali", false, 0, 0, 1000, "gunluk", "kes")}) {
      belge[k.anahtar] = json::parse(k.sozluk().dump());
    }
    if (sonraki) sonraki->durdur();
    sonraki.reset();
    const auto dosya = norvasta::test::yeni_klasor("baslangic") / "kurallar.json";
    norvasta::test::dosya_yaz(dosya, belge.dump());
    sonraki_depo = std::make_unique<norvasta::kurallar::KuralDeposu>(dosya);
    norvasta::sistem::motor::Motor::Secenekler s;
    s.surucu = std::make_shared<norvasta::platform::sanal_surucu::SanalSurucu>();
    s.bilgi = std::make_shared<norvasta::test::SahteSurecBilgisi>();
    s.tarama_sn = 3600;
    sonraki = std::make_unique<norvasta::sistem::motor::Motor>(*sonraki_depo, std::move(s));
  }

  // The stored rules stay as they were: the repair changes only the firewall.
  void kurallar_degismedi(const Programlar& p) {
    const auto limitli = sonraki_depo->al(anahtar(p.limitli));
    ASSERT_TRUE(limitli.has_value());
    EXPECT_FALSE(limitli->engelli);
    EXPECT_EQ(limitli->indirme, 1000);
    EXPECT_EQ(sonraki_depo->hepsi().size(), 3u);
  }

  ~SenkronTest() override {
    if (sonraki) sonraki->durdur();
  }

  std::unique_ptr<norvasta::kurallar::KuralDeposu> sonraki_depo;
  std::unique_ptr<norvasta::sistem::motor::Motor> sonraki;
};

json netsh_kurali(const std::string& ad, const char* yon, const std::string& program, const char* etkin = "yes") {
  return {{"name", ad}, {"dir", yon}, {"action", "block"}, {"program", program}, {"enable", etkin}};
}

// Name and enable word of every firewall rule, in order.
std::vector<std::pair<std::string, std::string>> ozet(const json& kurallar) {
  std::vector<std::pair<std::string, std::string>> s;
  for (const json& k : kurallar) s.emplace_back(k["name"].get<std::string>(), k["enable"].get<std::string>());
  std::sort(s.begin(), s.end());
  return s;
}

// The Blocks switch decides only how a missing block is written; a rule no one asks for goes
// either way, and rules whose names are not of this program's shape stay.
TEST_F(SenkronTest, NetshEndsHoldingExactlyTheStoredBlocks) {
  for (const bool engeller_acik : {true, false}) {
    SCOPED_TRACE(engeller_acik);
    const Programlar p = programlar();
    const std::vector<json> yabancilar = {netsh_kurali("Someone else", "out", p.baska),
                                          netsh_kurali(norvasta::ayarlar::firewall_onek() + " notes", "in", p.baska)};
    std::vector<json> kurallar = yabancilar;
    for (const std::string* yol : {&p.limitli, &p.kotali, &p.yetim}) {
      for (const char* yon : {"out", "in"}) kurallar.push_back(netsh_kurali(fw::kural_adi(*yol), yon, *yol));
    }
    arac.durum_yaz({{"kurallar", kurallar}});
    kurallar_dosyasi(p);
    sonraki->engeller_acik_ayarla(engeller_acik);

    EXPECT_TRUE(sonraki->kurallari_senkronla().empty());

    const char* yeni = engeller_acik ? "yes" : "no";
    std::vector<json> beklenen = yabancilar;
    for (const char* yon : {"out", "in"}) {
      beklenen.push_back(netsh_kurali(fw::kural_adi(p.kotali), yon, p.kotali));
      beklenen.push_back(netsh_kurali(fw::kural_adi(p.engelli), yon, p.engelli, yeni));
    }
    EXPECT_EQ(ozet(fw()), ozet(beklenen));
    kurallar_degismedi(p);
    // A second start finds them agreeing and deletes or writes nothing.
    arac.kayitlari_sil();
    EXPECT_TRUE(sonraki->kurallari_senkronla().empty());
    for (const auto& k : arac.kayitlar()) {
      EXPECT_TRUE(std::find(k.begin(), k.end(), "delete") == k.end() &&
                  std::find(k.begin(), k.end(), "add") == k.end());
    }
  }
}

// A rule that cannot be deleted is one warning line; the pass goes on and still writes the
// missing block.
TEST_F(SenkronTest, NetshDeleteThatFailsIsALineAndThePassGoesOn) {
  const Programlar p = programlar();
  std::vector<json> kurallar;
  for (const std::string* yol : {&p.limitli, &p.yetim})
    kurallar.push_back(netsh_kurali(fw::kural_adi(*yol), "out", *yol));
  arac.durum_yaz({{"kurallar", kurallar}});
  arac.senaryo_ekle({{"arac", "netsh"},
                     {"alt", "delete"},
                     {"iceren", "name=" + fw::kural_adi(p.yetim)},
                     {"kod", 1},
                     {"cikti", " Access is denied. "}});
  kurallar_dosyasi(p);

  const auto uyarilar = sonraki->kurallari_senkronla();
  EXPECT_EQ(uyarilar, (std::vector<QString>{D("fw.silinemedi", {{"ayrinti", "Access is denied."}})}));
  EXPECT_EQ(ozet(fw()), ozet({netsh_kurali(fw::kural_adi(p.yetim), "out", p.yetim),
                              netsh_kurali(fw::kural_adi(p.engelli), "out", p.engelli),
                              netsh_kurali(fw::kural_adi(p.engelli), "in", p.engelli)}));
}

// The enforcer's last set, as "program:out/in".
class KayitliUygulayici : public norvasta::platform::engel::Uygulayici {
 public:
  std::optional<std::string> ayarla(const std::vector<norvasta::platform::engel::Engel>& engeller) override {
    son.clear();
    for (const auto& e : engeller)
      son.push_back(e.exe_yolu + ":" + (e.giden ? "out" : "") + "/" + (e.gelen ? "in" : ""));
    std::sort(son.begin(), son.end());
    return std::nullopt;
  }
  std::vector<std::string> son;
};

struct TabloSenkronTest : SenkronTest {
  TabloSenkronTest() {
    fw::depo_ayarla(fw::Depo::tablo);
    norvasta::yollar::veri_dizinini_hazirla();
    std::filesystem::remove(fw::tablo::dosya());
  }
  ~TabloSenkronTest() override {
    fw::uygulayici_ayarla(nullptr);
    fw::depo_ayarla(std::nullopt);
    std::filesystem::remove(fw::tablo::dosya());
  }

  void tablo_yaz(const std::string& metin) { norvasta::test::dosya_yaz(fw::tablo::dosya(), metin); }
  json tablo() const { return json::parse(norvasta::test::dosya_oku(fw::tablo::dosya()))["kurallar"]; }

  std::shared_ptr<KayitliUygulayici> uygulayici = std::make_shared<KayitliUygulayici>();
};

std::vector<std::string> sirali(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

json tablo_kurali(const std::string& ad, const char* yon, const std::string& program, bool etkin = true) {
  return {{"ad", ad}, {"yon", yon}, {"program", program}, {"etkin", etkin}};
}

// The same start on Linux: the table's own entries, and the set the enforcer holds.
TEST_F(TabloSenkronTest, TableEndsHoldingExactlyTheStoredBlocks) {
  for (const bool engeller_acik : {true, false}) {
    SCOPED_TRACE(engeller_acik);
    const Programlar p = programlar();
    json kurallar = json::array({tablo_kurali("Someone else", "out", p.baska)});
    for (const std::string* yol : {&p.limitli, &p.kotali, &p.yetim}) {
      for (const char* yon : {"out", "in"}) kurallar.push_back(tablo_kurali(fw::kural_adi(*yol), yon, *yol));
    }
    tablo_yaz(json{{"kurallar", kurallar}}.dump());
    // The start hands the enforcer the table as it was: the left-over blocks hold until the repair.
    fw::uygulayici_ayarla(uygulayici);
    EXPECT_EQ(uygulayici->son,
              sirali({p.baska + ":out/", p.kotali + ":out/in", p.limitli + ":out/in", p.yetim + ":out/in"}));
    kurallar_dosyasi(p);
    sonraki->engeller_acik_ayarla(engeller_acik);

    EXPECT_TRUE(sonraki->kurallari_senkronla().empty());

    const std::string kotali = fw::kural_adi(p.kotali);
    const std::string engelli = fw::kural_adi(p.engelli);
    EXPECT_EQ(tablo(),
              (json{tablo_kurali("Someone else", "out", p.baska), tablo_kurali(kotali, "out", p.kotali),
                    tablo_kurali(kotali, "in", p.kotali), tablo_kurali(engelli, "out", p.engelli, engeller_acik),
                    tablo_kurali(engelli, "in", p.engelli, engeller_acik)}));
    std::vector<std::string> uygulanan = {p.baska + ":out/", p.kotali + ":out/in"};
    if (engeller_acik) uygulanan.push_back(p.engelli + ":out/in");
    EXPECT_EQ(uygulayici->son, sirali(uygulanan));
    EXPECT_FALSE(fw::engelli_mi(p.limitli));
    kurallar_degismedi(p);
    fw::uygulayici_ayarla(nullptr);
  }
}

// A table that cannot be read may hold the user's blocks: the repair leaves it as it is and
// says so.
TEST_F(TabloSenkronTest, UnreadableTableIsLeftAloneAndSaidSo) {
  const Programlar p = programlar();
  tablo_yaz("{");
  kurallar_dosyasi(p);
  const QString bozuk = D("fw.tablo_bozuk");
  const auto uyarilar = sonraki->kurallari_senkronla();
  EXPECT_EQ(uyarilar, (std::vector<QString>{D("fw.silinemedi", {{"ayrinti", bozuk}}),
                                            QStringLiteral("Engelli: ") +
                                                D("fw.eklenemedi", {{"yon", D("fw.yon.giden")}, {"ayrinti", bozuk}})}));
  EXPECT_EQ(norvasta::test::dosya_oku(fw::tablo::dosya()), "{");
}

}  // namespace
