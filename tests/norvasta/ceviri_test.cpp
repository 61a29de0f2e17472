#include "norvasta/ceviri.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QLocale>

#include "norvasta/konum.h"
#include "tests/yardimci/gecici_veri.h"

namespace norvasta {
namespace {

using ceviri::D;

QString Q(const char* s) { return QString::fromUtf8(s); }

// A folder of hand-made language files; the catalogue is pointed at it afresh for each test.
class CeviriTest : public ::testing::Test {
 protected:
  void SetUp() override { dizin_ = test::yeni_klasor("diller"); }

  void dosya(const std::string& kod, const std::string& icerik) { test::dosya_yaz(dizin_ / (kod + ".json"), icerik); }

  void yukle() { ceviri::dizin_ayarla(dizin_); }

  std::filesystem::path dizin_;
};

TEST(CeviriSabitler, DillerVeKodlar) {
  ASSERT_EQ(ceviri::KODLAR.size(), 10u);
  const std::vector<std::string_view> beklenen{"tr", "en", "zh", "es", "ar", "pt", "fr", "ru", "de", "hi"};
  EXPECT_TRUE(std::equal(beklenen.begin(), beklenen.end(), ceviri::KODLAR.begin()));
  EXPECT_EQ(ceviri::DILLER[2].ad, "中文（简体）");  // full-width parentheses
  EXPECT_EQ(ceviri::DILLER[5].yerel, "pt_BR");
  EXPECT_EQ(ceviri::YEDEK, "en");
  EXPECT_EQ(ceviri::varsayilan_dizin(), std::filesystem::path(konum::exe_yolu()).parent_path() / "norvasta" / "diller");
}

TEST_F(CeviriTest, DiliAyarlaYalnizSunulanKodlari) {
  dosya("en", R"({"k": "en"})");
  dosya("tr", R"({"k": "tr"})");
  dosya("ar", R"({"k": "ar"})");
  yukle();
  EXPECT_EQ(ceviri::aktif_dil(), "en");
  struct Durum {
    const char* verilen;
    const char* beklenen;
  };
  for (const Durum& d : {Durum{"tr", "tr"}, Durum{"TR", "en"}, Durum{"ar", "ar"}, Durum{"xx", "en"}, Durum{"", "en"},
                         Durum{"tr ", "en"}, Durum{"en", "en"}}) {
    SCOPED_TRACE(d.verilen);
    EXPECT_EQ(ceviri::dili_ayarla(d.verilen), d.beklenen);
    EXPECT_EQ(ceviri::aktif_dil(), d.beklenen);
    EXPECT_EQ(D("k"), QString::fromUtf8(d.beklenen));
  }
}

TEST_F(CeviriTest, YedegeVeAnahtaraDuser) {
  dosya("en", R"({"ortak": "E ortak", "yalniz_en": "E yalniz", "bos": "E bos", "bos_yok": "E", "sayi": "E sayi",
                 "nesne": "E nesne", "en_null": null})");
  dosya("tr", R"({"ortak": "T ortak", "bos": "", "bos_yok": null, "sayi": 5, "nesne": {"a": "b"}})");
  yukle();
  ceviri::dili_ayarla("tr");
  EXPECT_EQ(D("ortak"), Q("T ortak"));
  EXPECT_EQ(D("yalniz_en"), Q("E yalniz"));
  EXPECT_EQ(D("bos"), QString());          // an empty text is shown empty, not in English
  EXPECT_EQ(D("bos_yok"), Q("E"));         // null counts as absent
  EXPECT_EQ(D("sayi"), Q("E sayi"));       // entries that are not text count as absent
  EXPECT_EQ(D("nesne"), Q("E nesne"));
  EXPECT_EQ(D("en_null"), Q("en_null"));   // absent in both: the key itself
  EXPECT_EQ(D("hic.yok"), Q("hic.yok"));
  EXPECT_EQ(D("hic.yok", {{"ad", "A"}}), Q("hic.yok"));
}

// On Linux a key's ".linux" form is its text: the language's own form, else English's, and only
// then the language's Windows text. The Windows build keeps its own texts.
TEST_F(CeviriTest, LinuxBicimiIsletimeGore) {
  dosya("en", R"({"not": "E win", "not.linux": "E linux", "yalniz": "E yalniz", "ad": "{ad} win",
                 "ad.linux": "{ad} linux", "odunc": "E odunc win", "odunc.linux": "E odunc linux",
                 "bos_linux": "E bos win", "bos_linux.linux": "E bos linux"})");
  dosya("tr", R"({"not": "T win", "not.linux": "T linux", "yalniz.linux": "T yalniz linux", "odunc": "T odunc win",
                 "bos_linux": "T bos win", "bos_linux.linux": null})");
  yukle();
  ceviri::dili_ayarla("tr");
  const bool linux_mu = ceviri::ISLETIM == "linux";
  struct Durum {
    const char* anahtar;
    const char* linux_metni;
    const char* windows_metni;
  };
  for (const Durum& d : {
           Durum{"not", "T linux", "T win"},
           Durum{"not.linux", "T linux", "T linux"},
           Durum{"yalniz", "T yalniz linux", "E yalniz"},
           Durum{"odunc", "E odunc linux", "T odunc win"},        // English's Linux form over the Windows text
           Durum{"bos_linux", "E bos linux", "T bos win"},        // a null Linux form counts as absent
       }) {
    SCOPED_TRACE(d.anahtar);
    EXPECT_EQ(D(d.anahtar), Q(linux_mu ? d.linux_metni : d.windows_metni));
  }
  EXPECT_EQ(D("ad", {{"ad", "X"}}), linux_mu ? Q("X linux") : Q("X win"));
  // A language whose file cannot be read shows English's Linux forms too.
  ceviri::dili_ayarla("de");
  EXPECT_EQ(D("odunc"), Q(linux_mu ? "E odunc linux" : "E odunc win"));
}

TEST(CeviriIsletim, YardimParagraflari) {
  const QString sayfa = Q("# T\n\n- a\n::: windows\n- w\n:::\n::: linux\n- l\n:::\n- b\n  ::: windows  \nW\n:::");
  EXPECT_EQ(ceviri::isletime_gore(sayfa, "windows"), Q("# T\n\n- a\n- w\n- b\nW"));
  EXPECT_EQ(ceviri::isletime_gore(sayfa, "linux"), Q("# T\n\n- a\n- l\n- b"));
  EXPECT_EQ(ceviri::isletime_gore(Q("a\r\n::: linux\r\nb\r\n:::\r\nc"), "windows"), Q("a\r\nc"));
  EXPECT_EQ(ceviri::isletime_gore(Q("yalniz metin")), Q("yalniz metin"));
}

TEST_F(CeviriTest, DoldurmaKurallari) {
  dosya("en", R"({
    "karisik": "%d {ad} oldu {{x}} %100",
    "sayi": "{sayi} kural",
    "iki": "{ad} ve {ad}: {sayi}",
    "tek_ac": "a { b",
    "tek_kapa": "a } b",
    "bos_yer": "a {} b",
    "numara": "a {0} b",
    "bicimli": "a {ad:>5} b",
    "alan": "a {ad.x} b",
    "donusum": "a {ad!r} b",
    "ic_ice": "a {a{ad}} b",
    "kapanmayan": "a {ad",
    "cift_kapa": "{ad}}",
    "sadece_cift": "}}{{"
  })");
  yukle();
  // Without values nothing is interpreted.
  EXPECT_EQ(D("karisik"), Q("%d {ad} oldu {{x}} %100"));
  EXPECT_EQ(D("karisik", {}), Q("%d {ad} oldu {{x}} %100"));
  EXPECT_EQ(D("karisik", {{"ad", "A"}}), Q("%d A oldu {x} %100"));
  EXPECT_EQ(D("karisik", {{"ad", "A"}, {"fazla", 3}}), Q("%d A oldu {x} %100"));  // unused values are ignored
  EXPECT_EQ(D("iki", {{"ad", "Ö"}, {"sayi", 2}}), Q("Ö ve Ö: 2"));
  EXPECT_EQ(D("sadece_cift", {{"x", 1}}), Q("}{"));
  // A filled value is inserted as it is, never filled again.
  EXPECT_EQ(D("iki", {{"ad", "{sayi}"}, {"sayi", "}"}}), Q("{sayi} ve {sayi}: }"));

  struct Durum {
    const char* anahtar;
    const char* metin;
  };
  for (const Durum& d : {Durum{"sayi", "{sayi} kural"}, Durum{"tek_ac", "a { b"}, Durum{"tek_kapa", "a } b"},
                         Durum{"bos_yer", "a {} b"}, Durum{"numara", "a {0} b"}, Durum{"bicimli", "a {ad:>5} b"},
                         Durum{"alan", "a {ad.x} b"}, Durum{"donusum", "a {ad!r} b"}, Durum{"ic_ice", "a {a{ad}} b"},
                         Durum{"kapanmayan", "a {ad"}, Durum{"cift_kapa", "{ad}}"}}) {
    SCOPED_TRACE(d.anahtar);
    // "sayi" names {sayi} but only ad is given; every other text is malformed: all come back unformatted.
    EXPECT_EQ(D(d.anahtar, {{"ad", "A"}, {"0", "sifir"}}), Q(d.metin));
  }
}

TEST_F(CeviriTest, DegerlerinMetinBicimi) {
  dosya("en", R"({"d": "[{d}]"})");
  yukle();
  EXPECT_EQ(D("d", {{"d", 0}}), Q("[0]"));
  EXPECT_EQ(D("d", {{"d", -42}}), Q("[-42]"));
  EXPECT_EQ(D("d", {{"d", std::numeric_limits<std::int64_t>::max()}}), Q("[9223372036854775807]"));
  EXPECT_EQ(D("d", {{"d", std::uint64_t{18446744073709551615u}}}), Q("[18446744073709551615]"));
  EXPECT_EQ(D("d", {{"d", 2.5}}), Q("[2.5]"));
  EXPECT_EQ(D("d", {{"d", std::string("çğ")}}), Q("[çğ]"));
  EXPECT_EQ(D("d", {{"d", QStringLiteral("ü")}}), Q("[ü]"));
  EXPECT_EQ(D("d", {{"d", ""}}), Q("[]"));
}

TEST_F(CeviriTest, OkunamayanDosyaBirKezBildirilir) {
  dosya("en", R"({"k": "E"})");
  dosya("de", "\xEF\xBB\xBF{\"k\": \"D\"}");  // byte-order mark
  dosya("ru", R"(["k", "R"])");             // valid JSON, not an object
  dosya("es", R"({"k": "E)");               // cut short
  dosya("pt", "{\"k\": \"\xFF\"}");         // not UTF-8
  // fr.json does not exist.
  yukle();
  for (const char* kod : {"fr", "de", "ru", "es", "pt"}) {
    SCOPED_TRACE(kod);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ceviri::dili_ayarla(kod), kod);
    const std::string ilk = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ilk.rfind("Dil dosyasi okunamadi (" + std::string(kod) + "): ", 0), 0u) << ilk;
    EXPECT_EQ(std::count(ilk.begin(), ilk.end(), '\n'), 1);
    EXPECT_EQ(D("k"), Q("E"));

    ceviri::dili_ayarla("en");
    ::testing::internal::CaptureStderr();
    ceviri::dili_ayarla(kod);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");  // reported once per run
    EXPECT_EQ(D("k"), Q("E"));
  }
}

TEST_F(CeviriTest, IngilizceYoksaAnahtarGorunur) {
  dosya("tr", R"({"k": "T"})");
  ::testing::internal::CaptureStderr();
  yukle();
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("Dil dosyasi okunamadi (en): "), std::string::npos);
  EXPECT_EQ(D("k"), Q("k"));
  ceviri::dili_ayarla("tr");
  EXPECT_EQ(D("k"), Q("T"));
  EXPECT_EQ(D("baska"), Q("baska"));
}

TEST_F(CeviriTest, TabloBirKezOkunur) {
  dosya("en", R"({"k": "E"})");
  dosya("tr", R"({"k": "T1"})");
  yukle();
  ceviri::dili_ayarla("tr");
  dosya("tr", R"({"k": "T2"})");
  ceviri::dili_ayarla("en");
  ceviri::dili_ayarla("tr");
  EXPECT_EQ(D("k"), Q("T1"));  // a file changed during the run is not seen again
}

TEST_F(CeviriTest, YerelAyarVeYon) {
  dosya("en", "{}");
  yukle();
  ceviri::dili_ayarla("ar");
  EXPECT_EQ(ceviri::yerel_ayar(), "ar_SA");
  EXPECT_TRUE(ceviri::sagdan_sola());
  EXPECT_EQ(ceviri::yerel_ayar("tr"), "tr_TR");
  EXPECT_FALSE(ceviri::sagdan_sola("tr"));
  EXPECT_EQ(ceviri::yerel_ayar("xx"), "en_US");
  EXPECT_FALSE(ceviri::sagdan_sola("AR"));
  ceviri::dili_ayarla("zh");
  EXPECT_EQ(ceviri::yerel_ayar(), "zh_CN");
  EXPECT_FALSE(ceviri::sagdan_sola());
  EXPECT_TRUE(ceviri::sagdan_sola("ar"));
}

TEST(CeviriSistemDili, YerelAdindanDil) {
  struct Durum {
    const char* yerel;
    const char* dil;
  };
  for (const Durum& d : {Durum{"de_AT", "de"}, Durum{"tr_TR", "tr"}, Durum{"pt_PT", "pt"}, Durum{"zh_TW", "zh"},
                         Durum{"ar_EG", "ar"}, Durum{"hi", "hi"}, Durum{"nl_NL", "en"}, Durum{"C", "en"},
                         Durum{"", "en"}, Durum{"DE_de", "en"}, Durum{"en_GB", "en"}}) {
    SCOPED_TRACE(d.yerel);
    EXPECT_EQ(ceviri::yerel_adindan_dil(d.yerel), d.dil);
  }
  const std::string sistem = ceviri::sistem_dili();
  EXPECT_NE(std::find(ceviri::KODLAR.begin(), ceviri::KODLAR.end(), sistem), ceviri::KODLAR.end());
}

// The worker builds messages while the UI thread switches languages: every text it gets is
// a whole one of the two languages (English for the key only English has), never a failure.
TEST_F(CeviriTest, DilDegisirkenAramaTutarli) {
  dosya("en", R"({"m": "Rule for {ad} removed.", "yalniz": "only english"})");
  dosya("tr", R"({"m": "{ad} için kural kaldırıldı."})");
  yukle();
  const QString en = Q("Rule for Ağ removed.");
  const QString tr = Q("Ağ için kural kaldırıldı.");
  std::atomic<bool> dur{false};
  std::atomic<int> hatali{0};
  std::vector<std::thread> iscilar;
  for (int i = 0; i < 3; ++i) {
    iscilar.emplace_back([&] {
      while (!dur.load()) {
        const QString m = D("m", {{"ad", "Ağ"}});
        if (m != en && m != tr) ++hatali;
        if (D("yalniz") != Q("only english")) ++hatali;
        if (ceviri::yerel_ayar().empty()) ++hatali;
      }
    });
  }
  for (int i = 0; i < 2000; ++i) ceviri::dili_ayarla(i % 2 == 0 ? "tr" : "en");
  dur = true;
  for (auto& t : iscilar) t.join();
  EXPECT_EQ(hatali.load(), 0);
}

// A name with bidirectional controls: each made visible, the whole isolated, so neither the
// name ("exe.jpg" from a file named "\u202Egpj.exe") nor the text around it is reordered.
TEST(Yalitim, YonDenetimleriGorunurVeAdYalitilmis) {
  const QChar fsi(0x2068), pdi(0x2069);
  struct Durum {
    QString ad, gorunur;
  };
  const Durum durumlar[] = {
      {QStringLiteral(u"\u202Egpj.exe"), QStringLiteral("[U+202E]gpj.exe")},
      {QStringLiteral(u"a\u2066b\u2069\u200Fc\u061C"), QStringLiteral("a[U+2066]b[U+2069][U+200F]c[U+061C]")},
      {QStringLiteral(u"\u202A\u202B\u202C\u202D"), QStringLiteral("[U+202A][U+202B][U+202C][U+202D]")},
      {QStringLiteral(u"\u0645\u062A\u0635\u0641\u062D firefox"), QStringLiteral(u"\u0645\u062A\u0635\u0641\u062D firefox")},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad.toStdString());
    EXPECT_EQ(ceviri::yonler_gorunur(d.ad), d.gorunur);
    EXPECT_EQ(ceviri::yalitilmis(d.ad), fsi + d.gorunur + pdi);
  }
  EXPECT_EQ(ceviri::yalitilmis(QString()), QString());
  // Inside a message the name is one run: the text after it is not pulled into it.
  const QString ileti = QStringLiteral("Blocked: ") + ceviri::yalitilmis(QStringLiteral(u"\u202Egpj.exe")) +
                        QStringLiteral(" (2 rules)");
  EXPECT_FALSE(ileti.contains(QChar(0x202E)));
  EXPECT_TRUE(ileti.endsWith(pdi + QStringLiteral(" (2 rules)")));
}

// Numbers filled into a text take the digits of the language in force, as the amounts beside
// them do: an Arabic quota warning has no Latin "85" beside its "١٫٢".
TEST_F(CeviriTest, SayiDegeriDilinRakamlariyla) {
  for (const char* kod : {"en", "ar", "de"}) dosya(kod, "{}");
  yukle();
  ceviri::dili_ayarla("ar");
  EXPECT_EQ(ceviri::Deger(85).metin(), QStringLiteral(u"\u0668\u0665"));
  EXPECT_EQ(ceviri::Deger(std::int64_t{12345}).metin(), QStringLiteral(u"\u0661\u0662\u0663\u0664\u0665"));
  ceviri::dili_ayarla("de");
  EXPECT_EQ(ceviri::Deger(12345).metin(), QStringLiteral("12345"));  // no group mark
  EXPECT_EQ(ceviri::Deger(1.5).metin(), QStringLiteral("1,5"));
  ceviri::dili_ayarla("en");
  EXPECT_EQ(ceviri::Deger(-3).metin(), QStringLiteral("-3"));
}

}  // namespace
}  // namespace norvasta
