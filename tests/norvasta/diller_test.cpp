// Data check of the shipped language files: every file is a flat JSON object of texts without a
// BOM, holds every key English holds (and English every key the program asks for), keeps the
// placeholders of English, leaves no text empty that English fills, and holds real addresses.

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "norvasta/ceviri.h"
#include "norvasta/json_dosyasi.h"
#include "tests/yardimci/gecici_veri.h"
#include "tests/yardimci/derleme_yollari.h"

namespace norvasta {
namespace {

using Tablo = std::map<std::string, std::string>;

// The shipped files: the source tree's when known, else the copy beside the built program.
std::filesystem::path diller_dizini() {
  if (const char* kaynak = std::getenv("NORVASTA_KAYNAK")) return std::filesystem::path(kaynak) / "norvasta" / "diller";
  if (const char* cikti = std::getenv("NORVASTA_CIKTI")) return std::filesystem::path(cikti) / "norvasta" / "diller";
  return std::filesystem::path(NORVASTA_KAYNAK_DIZINI) / "norvasta" / "diller";  // run outside CTest
}

struct Okunan {
  std::string hata;
  Tablo tablo;
};

Okunan oku(std::string_view kod) {
  const auto yol = diller_dizini() / (std::string(kod) + ".json");
  if (!std::filesystem::is_regular_file(yol)) return {"dosya yok", {}};
  const std::string metin = test::dosya_oku(yol);
  if (metin.rfind("\xEF\xBB\xBF", 0) == 0) return {"BOM var", {}};
  const auto json = json_dosyasi::ayristir(metin);
  if (!json) return {"gecersiz JSON", {}};
  if (!json->is_object()) return {"nesne degil", {}};
  Okunan o;
  for (const auto& [anahtar, deger] : json->items()) {
    if (!deger.is_string()) {
      o.hata += anahtar + " metin degil; ";
      continue;
    }
    o.tablo.emplace(anahtar, deger.get<std::string>());
  }
  return o;
}

std::set<std::string> yer_tutucular(const std::string& metin) {
  static const std::regex ad(R"(\{([a-z_]+)\})");
  std::set<std::string> adlar;
  for (auto it = std::sregex_iterator(metin.begin(), metin.end(), ad); it != std::sregex_iterator(); ++it) {
    adlar.insert((*it)[1].str());
  }
  return adlar;
}

// Braces only as whole "{name}" placeholders, so every text can be filled by its caller.
bool parantezler_duzgun(const std::string& metin) {
  static const std::regex ad(R"(\{[a-z_]+\})");
  const std::string kalan = std::regex_replace(metin, ad, "");
  return kalan.find_first_of("{}") == std::string::npos;
}

// The texts that name Windows or its firewall and have a Linux form, and those that only the
// Windows build can show (a file under the Windows folder).
const std::vector<std::string> LINUX_BICIMLI{
    "ayarlar.baslangic_aciklama", "ayarlar.tema_aciklama",  "cekirdek.hepsi_kaldirildi", "dosya.sec.filtre",
    "eylem.temizle.ipucu",        "fw.acildi",              "fw.eklenemedi",             "fw.engellendi",
    "fw.silinemedi",              "karsilama.adim2",        "karsilama.adim2_baslik",    "kural.engelle.ipucu",
    "kural.not",                  "salter.engel_acik",      "salter.engel_kapali",       "temizle.soru",
    "cekirdek.hepsi_kaldirildi.bir", "salter.engel_acik.bir", "salter.engel_kapali.bir"};
// The driver's Windows error texts are shown only for the Windows driver's own codes.
const std::set<std::string> YALNIZ_WINDOWS{"sistem.aciklama", "sistem.metin",       "surucu.bfe_kapali",
                                           "surucu.dosya_yok", "surucu.engellendi", "surucu.eski_yuklu",
                                           "surucu.imza"};

// How the ten languages name Windows and a firewall (as their Windows texts do, and the other
// usual words): none of them may reach a Linux user. The name is matched with its capital
// ("windows" of a program is a common word), the others without letter case.
const std::vector<std::string> WINDOWS_ADLARI{"Windows", "ويندوز", "विंडोज", "Виндовс"};
const std::vector<std::string> GUVENLIK_DUVARI_SOZCUKLERI{
    "firewall",   "güvenlik duvar", "cortafuegos", "pare-feu", "brandmauer", "брандмауэр", "файрвол",
    "фаервол",    "межсетев",      "防火墙",      "جدار",     "फ़ायरवॉल",    "फायरवॉल"};

// Every key the program asks for, with the placeholders its callers pass.
const std::map<std::string, std::set<std::string>>& program_anahtarlari() {
  static const auto anahtarlar = [] {
    std::map<std::string, std::set<std::string>> a;
    const std::vector<std::pair<std::string, std::vector<std::string>>> gruplar{
        {"ayarlar.", {"baslangic", "baslangic_aciklama", "baslik", "birim_aciklama", "dil", "dil_aciklama", "genel",
                      "gorunum", "pencere", "tema", "tema_aciklama"}},
        {"baglanti.", {"durum", "protokol", "uzak"}},
        {"baslangic.", {"acildi", "kapatildi", "kullanici_yok", "olusturulamadi", "pkexec_yok", "polkit_yok", "silinemedi",
                        "zaten_kapali"}},
        {"birim.", {"b", "gb", "kb", "mb", "mbit", "menu", "oto", "sn", "tb"}},
        {"bos.", {"arama", "etkin_yok", "trafik_yok"}},
        {"cekirdek.", {"engellendi_ad", "hepsi_kaldirildi", "kota_kaydedildi_ad", "kural_kaldirildi_ad", "kural_yok",
                       "limit_uygulandi_ad", "yol_gecersiz_ad", "yol_yok", "yol_yok_ac", "yol_yok_adsiz"}},
        {"cubuk.", {"ad", "ara", "ayarlar", "hakkinda", "yalniz_etkin", "yalniz_etkin.ipucu"}},
        {"dosya.", {"sec.baslik", "sec.filtre"}},
        {"durum.", {"engelli", "isleniyor", "limitli", "surucu_hatasi"}},
        {"eylem.", {"ac", "ac.ipucu", "baslangic", "ekle", "ekle.ipucu", "kes", "kes.ipucu", "konum", "kural",
                    "kural.ipucu", "kural_duzenle", "kural_kaldir", "kural_kaldir.ipucu", "temizle", "temizle.ipucu"}},
        {"fw.", {"acildi", "dosya_yok", "eklenemedi", "engel_yok", "engellendi", "silinemedi", "tablo_bozuk",
                 "tablo_yazilamadi", "yon.gelen", "yon.giden"}},
        {"genel.", {"evet", "hayir", "iptal", "kapat", "tamam", "uygula"}},
        {"grafik.", {"secim_yok", "toplam"}},
        {"gun.", {"car", "cmt", "cum", "paz", "per", "pzt", "sal"}},
        {"hakkinda.", {"aciklama", "baslik", "destek", "gizlilik", "gizlilik_adres", "gizlilik_cumlesi", "lisanslar",
                       "lisanslar_adres", "log_klasoru", "log_klasoru_ipucu", "surum"}},
        {"hata.", {"beklenmeyen", "kural_cok_buyuk", "kural_yazilamadi", "salter_yazilamadi", "tercih_yazilamadi"}},
        {"ipucu.", {"engelli", "sistem_sureci"}},
        {"karsilama.", {"adim1", "adim1_baslik", "adim2", "adim2_baslik", "adim3", "adim3_baslik", "atla", "baslik",
                        "bitti", "geri", "ileri"}},
        {"kota.", {"aylik", "gunluk", "kes", "uyari", "uyari_baslik", "yavaslat"}},
        {"kural.", {"baslik", "birim_sigmaz", "engelle", "engelle.ipucu", "hiz_limiti", "kota", "kota_ac", "kota_donem", "kota_eylem",
                    "kota_kullanilan", "kota_uyari", "kota_yavas", "not", "sinirla", "zamanlama", "zamanlama_ac",
                    "zamanlama_ayirac", "zamanlama_gunler", "zamanlama_kisa", "zamanlama_not", "zamanlama_saat"}},
        {"kurallar.", {"bos", "tur"}},
        {"main.", {"baslatilamadi", "ekran_yok", "kilit_alinamadi", "kilit_alinamadi.acik", "kilit_alinamadi.baskasinin",
                   "kilit_alinamadi.dosya_degil", "kilit_alinamadi.hata", "kilit_alinamadi.klasor_degil",
                   "kurallar_bozuk", "kurallar_bozuk.cok_buyuk", "kurallar_bozuk.icerik", "kurallar_bozuk.json",
                   "kurallar_bozuk.okunamadi", "kurallar_bozuk.yedeklenemedi", "veri_dizini_guvensiz",
                   "temizlik_calisiyor", "veri_dizini_klasor_degil", "veri_dizini_yazilamiyor", "zaten_calisiyor"}},
        {"menu.", {"ara", "araclar", "cikis", "destek", "destek_adres", "dosya", "duzen", "gorunum", "hakkinda",
                   "kilavuz", "sss", "sss_adres", "yardim"}},
        {"ozet.", {"engel", "kota", "limit"}},
        {"panel.", {"baglanti_yok", "baglantilar", "duzenle", "goster", "hizmetler", "kural", "kural_yok", "secim_yok",
                    "trafik"}},
        {"profil.", {"ad_baslik", "ad_sor", "anlik", "baslik", "cok_buyuk", "dolu", "kaydet", "sil", "sil_evet", "sil_onay",
                     "silinemedi",
                     "uygula", "uygula_evet", "uygula_onay", "uygulandi", "uzerine_evet", "uzerine_onay",
                     "yazilamadi", "yok"}},
        {"salter.", {"engel_acik", "engel_kapali", "engeller", "engeller.ipucu", "limit_acik", "limit_kapali",
                     "limitler", "limitler.ipucu"}},
        {"sekme.", {"etkinlik", "kurallar"}},
        {"senkron.", {"uyari"}},
        {"sistem.", {"aciklama", "baslik", "engelle", "metin"}},
        {"surucu.",
         {"baglayici_eski", "baglayici_yok", "bfe_kapali", "dosya_yok", "engellendi", "eski_yuklu", "hazir", "imza",
          "yonetici", "yonetici_linux", "yuklenemedi"}},
        {"tablo.", {"durum", "genislikleri_sifirla", "indirme", "indirme_limiti", "konum", "kota", "kota_deger", "sistem_sureci",
                    "toplam_indirilen", "toplam_yuklenen", "uygulama", "yukleme", "yukleme_limiti"}},
        {"tani.", {"baslik", "dusurulen", "kuyruk", "mod", "mod.divert", "mod.sniff", "paket"}},
        {"temizle.", {"baslik", "soru"}},
        {"tepsi.", {"balon", "cikis", "goster"}},
        {"toplam.", {"ad", "ipucu"}},
        {"yardim.", {"baslarken", "baslik", "bulunamadi", "gizlilik", "kisayollar", "kurallar", "limit", "sorun"}},
    };
    for (const auto& [grup, adlar] : gruplar) {
      for (const auto& ad : adlar) a[grup + ad] = {};
    }
    // Keys built at run time: row states, and every state word the process scanner reports.
    for (const char* durum : {"engelli", "zamanlama", "kota", "limitli", "etkin"}) {
      a[std::string("durum.") + durum] = {};
      a[std::string("ipucu.") + durum] = {};
    }
    for (const char* kelime : {"established", "syn_sent", "syn_recv", "fin_wait1", "fin_wait2", "closing", "close_wait",
                               "last_ack", "time_wait", "close", "listen", "delete_tcb", "none"}) {
      a[std::string("baglanti.") + kelime] = {};
    }
    const std::map<std::string, std::set<std::string>> yer{
        {"baslangic.olusturulamadi", {"ayrinti"}}, {"baslangic.silinemedi", {"ayrinti"}},
        {"cekirdek.engellendi_ad", {"ad"}},        {"cekirdek.hepsi_kaldirildi", {"sayi"}},
        {"cekirdek.kural_kaldirildi_ad", {"ad"}},  {"cekirdek.limit_uygulandi_ad", {"ad"}},
        {"cekirdek.yol_yok", {"ad"}},              {"fw.dosya_yok", {"yol"}},
        {"fw.eklenemedi", {"yon", "ayrinti"}},     {"fw.silinemedi", {"ayrinti"}},
        {"hakkinda.baslik", {"ad"}},               {"hakkinda.destek", {"adres"}},
        {"hakkinda.surum", {"surum"}},             {"hata.beklenmeyen", {"hata"}},
        {"kota.uyari", {"ad", "yuzde", "kalan"}},  {"kural.baslik", {"ad"}},
        {"kural.kota_kullanilan", {"miktar"}},     {"kural.birim_sigmaz", {"birim"}},     {"kural.zamanlama_kisa", {"dk"}},
        {"main.baslatilamadi", {"ad"}},            {"main.zaten_calisiyor", {"ad"}},
        {"main.ekran_yok", {"ad"}},                {"main.veri_dizini_guvensiz", {"yol"}},
        {"main.kurallar_bozuk", {"yol", "neden"}}, {"main.kurallar_bozuk.okunamadi", {"kod"}},
        {"main.kurallar_bozuk.yedeklenemedi", {"yol", "neden"}},
        {"cekirdek.kota_kaydedildi_ad", {"ad"}},   {"cekirdek.yol_gecersiz_ad", {"ad"}},
        {"cekirdek.yol_yok_ac", {"ad"}},
        {"main.veri_dizini_yazilamiyor", {"yol", "hata"}},
        {"main.kilit_alinamadi", {"ad", "yol", "neden"}},
        {"main.kilit_alinamadi.hata", {"hata"}},
        {"hata.kural_yazilamadi", {"hata"}},
        {"hata.kural_cok_buyuk", {"boyut"}},
        {"profil.cok_buyuk", {"boyut"}},
        {"profil.yazilamadi", {"hata"}},
        {"main.temizlik_calisiyor", {"ad"}},
        {"baslangic.pkexec_yok", {"yol"}},
        {"hata.salter_yazilamadi", {"hata"}},
        {"hata.tercih_yazilamadi", {"hata"}},
        {"main.veri_dizini_klasor_degil", {"yol"}},
        {"menu.hakkinda", {"ad"}},                 {"ozet.engel", {"sayi"}},
        {"ozet.kota", {"sayi"}},                   {"ozet.limit", {"sayi"}},
        {"panel.baglantilar", {"sayi"}},           {"profil.dolu", {"sayi"}},
        {"profil.sil_onay", {"ad"}},               {"profil.uygula_onay", {"ad"}},
        {"profil.uygulandi", {"sayi"}},            {"profil.uzerine_onay", {"ad"}},
        {"salter.engel_acik", {"sayi"}},           {"salter.engel_kapali", {"sayi"}},
        {"senkron.uyari", {"ayrinti"}},            {"sistem.metin", {"ad"}},
        {"surucu.baglayici_yok", {"hata"}},        {"surucu.hazir", {"surum"}},
        {"surucu.dosya_yok", {"dosya", "program"}}, {"surucu.imza", {"dosya"}},
        {"surucu.engellendi", {"dosya"}},
        {"surucu.yuklenemedi", {"hata"}},          {"tablo.kota_deger", {"kullanilan", "sinir"}},
        {"tani.dusurulen", {"sayi"}},              {"tani.kuyruk", {"sayi"}},
        {"tani.mod", {"mod"}},                     {"tani.paket", {"sayi"}},
    };
    for (const auto& [anahtar, adlar] : yer) a.at(anahtar) = adlar;
    // The singular forms of the texts that show a count.
    for (const char* sayili : {"cekirdek.hepsi_kaldirildi", "salter.engel_acik", "salter.engel_kapali", "profil.uygulandi"})
      a[sayili + std::string(ceviri::TEKIL_EKI)] = {"sayi"};
    // The Linux form of a text takes the placeholders of the text it stands in for.
    for (const auto& anahtar : LINUX_BICIMLI) a[anahtar + std::string(ceviri::LINUX_EKI)] = a.at(anahtar);
    return a;
  }();
  return anahtarlar;
}

TEST(Diller, IngilizceProgramAnahtarlariniTasir) {
  const Okunan en = oku("en");
  ASSERT_EQ(en.hata, "");
  for (const auto& [anahtar, adlar] : program_anahtarlari()) {
    SCOPED_TRACE(anahtar);
    const auto it = en.tablo.find(anahtar);
    ASSERT_NE(it, en.tablo.end());
    EXPECT_FALSE(it->second.empty());
    EXPECT_EQ(yer_tutucular(it->second), adlar);  // exactly the names the callers pass
  }
  for (const auto& [anahtar, metin] : en.tablo) {
    EXPECT_TRUE(program_anahtarlari().count(anahtar)) << "key the program never asks for: " << anahtar;
  }
}

TEST(Diller, HerDilIngilizceyleUyumlu) {
  const Okunan en = oku("en");
  ASSERT_EQ(en.hata, "");
  for (std::string_view kod : ceviri::KODLAR) {
    SCOPED_TRACE(std::string(kod));
    const Okunan dil = oku(kod);
    ASSERT_EQ(dil.hata, "");
    for (const auto& [anahtar, ingilizce] : en.tablo) {
      SCOPED_TRACE(anahtar);
      const auto it = dil.tablo.find(anahtar);
      if (it == dil.tablo.end()) {
        ADD_FAILURE() << "missing key";
        continue;
      }
      const std::string& metin = it->second;
      EXPECT_EQ(yer_tutucular(metin), yer_tutucular(ingilizce));
      EXPECT_TRUE(parantezler_duzgun(metin)) << metin;
      if (!ingilizce.empty()) {
        EXPECT_FALSE(metin.empty());
      }
      if (anahtar.size() > 6 && anahtar.compare(anahtar.size() - 6, 6, "_adres") == 0) {
        static const std::regex adres(R"(^(https://[a-z0-9.-]+\.[a-z]+(/[A-Za-z0-9._~/-]*)?|mailto:[a-z0-9._-]+@[a-z0-9.-]+\.[a-z]+)$)");
        EXPECT_TRUE(std::regex_match(metin, adres)) << metin;
      }
    }
    for (const auto& [anahtar, metin] : dil.tablo) EXPECT_TRUE(en.tablo.count(anahtar)) << "extra key " << anahtar;
    // The open-file dialog takes this text as a Qt name filter: "Name (*.ext)" parts joined by ";;".
    static const std::regex suzgec(R"(^[^;()]+ \(\*(\.[a-z]+|)( \*\.[a-z]+)*\)(;;[^;()]+ \(\*(\.[a-z]+|)( \*\.[a-z]+)*\))*$)");
    for (const std::string anahtar : {"dosya.sec.filtre", "dosya.sec.filtre.linux"}) {
      EXPECT_TRUE(std::regex_match(dil.tablo.at(anahtar), suzgec)) << anahtar << ": " << dil.tablo.at(anahtar);
    }
  }
}

// Through the catalogue itself, in every language: on Linux no text the program can show names
// Windows, while the Windows build shows its own texts unchanged.
TEST(Diller, IsletimeGoreMetinler) {
  ceviri::dizin_ayarla(diller_dizini());
  for (std::string_view kod : ceviri::KODLAR) {
    SCOPED_TRACE(std::string(kod));
    const Okunan dil = oku(kod);
    ASSERT_EQ(dil.hata, "");
    ceviri::dili_ayarla(kod);
    for (const auto& [anahtar, adlar] : program_anahtarlari()) {
      if (anahtar.ends_with(ceviri::LINUX_EKI)) continue;
      SCOPED_TRACE(anahtar);
      const std::string metin = ceviri::D(anahtar).toStdString();
#ifdef _WIN32
      EXPECT_EQ(metin, dil.tablo.at(anahtar));
#else
      const auto linux_bicimi = dil.tablo.find(anahtar + std::string(ceviri::LINUX_EKI));
      if (linux_bicimi != dil.tablo.end()) {
        EXPECT_EQ(metin, linux_bicimi->second);
      }
      if (!YALNIZ_WINDOWS.contains(anahtar)) {
        for (const std::string& ad : WINDOWS_ADLARI) {
          EXPECT_EQ(metin.find(ad), std::string::npos) << ad << " in: " << metin;
        }
        // Nor the name ending of Windows programs (the program picker's filter): Linux programs have none.
        EXPECT_EQ(metin.find("*.exe"), std::string::npos) << metin;
        const std::string kucuk = QString::fromStdString(metin).toLower().toStdString();
        for (const std::string& sozcuk : GUVENLIK_DUVARI_SOZCUKLERI) {
          EXPECT_EQ(kucuk.find(sozcuk), std::string::npos) << sozcuk << " in: " << metin;
        }
      }
#endif
    }
  }
  ceviri::dili_ayarla(ceviri::YEDEK);
}

// A count shows with the singular where the language writes it so: "1 entry", "2 entries";
// French and Hindi take the singular for 0 too; the languages whose texts name no counted noun
// use one text for every count.
TEST(Diller, SayiTekilVeCogul) {
  ceviri::dizin_ayarla(diller_dizini());
  struct Durum {
    const char* kod;
    long long sayi;
    bool tekil;
  };
  const Durum durumlar[] = {{"en", 1, true}, {"en", 0, false}, {"en", 2, false}, {"de", 1, true}, {"es", 21, false},
                            {"fr", 0, true}, {"fr", 1, true},  {"fr", 2, false}, {"pt", 1, true}, {"hi", 0, true},
                            {"ru", 1, false}, {"ar", 1, false}, {"tr", 1, false}, {"zh", 1, false}};
  for (const auto& d : durumlar) {
    SCOPED_TRACE(std::string(d.kod) + " " + std::to_string(d.sayi));
    EXPECT_EQ(ceviri::_tekil_mi(d.kod, d.sayi), d.tekil);
    ceviri::dili_ayarla(d.kod);
    for (const char* anahtar : {"cekirdek.hepsi_kaldirildi", "salter.engel_acik", "salter.engel_kapali", "profil.uygulandi"}) {
      const std::string tekil = anahtar + std::string(ceviri::TEKIL_EKI);
      EXPECT_EQ(ceviri::D_sayili(anahtar, d.sayi, {{"sayi", d.sayi}}),
                ceviri::D(d.tekil ? std::string_view(tekil) : std::string_view(anahtar), {{"sayi", d.sayi}}));
    }
  }
  ceviri::dili_ayarla("en");
#ifndef _WIN32
  EXPECT_EQ(ceviri::D_sayili("cekirdek.hepsi_kaldirildi", 1, {{"sayi", 1}}),
            QStringLiteral("All rules removed (1 entry deleted from the block list)."));
#endif
  ceviri::dili_ayarla(ceviri::YEDEK);
}

TEST(Diller, ArapcaSagdanSolaYazilir) {
  EXPECT_TRUE(ceviri::sagdan_sola("ar"));
  const Okunan ar = oku("ar");
  ASSERT_EQ(ar.hata, "");
  // Arabic letters are U+0600..U+06FF: two-byte UTF-8 sequences starting with 0xD8..0xDB.
  const auto arapca = [](const std::string& s) {
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
      const auto b = static_cast<unsigned char>(s[i]);
      if (b >= 0xD8 && b <= 0xDB) return true;
    }
    return false;
  };
  int latin = 0;
  for (const auto& [anahtar, metin] : ar.tablo) {
    if (!arapca(metin)) ++latin;
  }
  // Only addresses, the quota pair, the file filter's patterns and the like may lack Arabic script.
  EXPECT_LT(latin, 10) << "texts without Arabic script";
}

TEST(Diller, KatalogGercekDosyalariOkur) {
  ceviri::dizin_ayarla(diller_dizini());
  for (std::string_view kod : ceviri::KODLAR) {
    SCOPED_TRACE(std::string(kod));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ceviri::dili_ayarla(kod), kod);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(ceviri::D("menu.dosya"), QStringLiteral("menu.dosya"));
    const QString dolu = ceviri::D("kota.uyari", {{"ad", "X"}, {"yuzde", 80}, {"kalan", "1 MB"}});
    EXPECT_FALSE(dolu.contains(u'{'));
    // In the language's own digits: Arabic writes 80 as its own.
    EXPECT_TRUE(dolu.contains(kod == "ar" ? QStringLiteral(u"\u0668\u0660") : QStringLiteral("80"))) << dolu.toStdString();
  }
}

}  // namespace
}  // namespace norvasta
