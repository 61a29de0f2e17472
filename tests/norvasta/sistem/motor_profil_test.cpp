/*
 * Checks that applying a profile through the engine makes it the whole rule set: what it lacks is
 * removed, and what it holds is written over the stored rule. The fixture tests seed the store,
 * apply a profile, then compare the answer with the stored rules and, where it matters, the
 * shaper's limits and the firewall commands run. The last test, built only off Windows, forks a
 * child that keeps swapping two profiles and kills it at random moments. The rules file is the
 * only thing that carries over between its rounds, so each child starts from what the last kill
 * left.
 */
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "norvasta/ceviri.h"
#include "norvasta/gunluk.h"
#include "tests/norvasta/sistem/motor_komut_ortami.h"

namespace {

using norvasta::ceviri::D;
using norvasta::kurallar::Json;
using norvasta::kurallar::Kural;
using norvasta::sistem::Sonuc;
using Limit = std::pair<std::int64_t, std::int64_t>;

struct ProfilTest : norvasta::test::KomutOrtami {
  // The profile form of the store now.
  Json profil_of_store() const {
    Json p = Json::object();
    for (const auto& [k, kural] : depo.hepsi()) p[k] = kural.sozluk();
    return p;
  }
};

TEST_F(ProfilTest, AnEmptyProfileRemovesEveryRule) {
  // A null profile and an empty object both mean "no rules"; the pass removes everything, so the
  // second starts from an empty store again.
  for (const Json& bos : {Json(), Json::object()}) {
    const std::string yol = program("app.exe");
    ASSERT_TRUE(motor->kural_uygula(anahtar(yol), yol, "App", true, 100, 0).tamam);
    depo.yaz(Kural("b", std::nullopt, "B", false, 0, 0, 1000));
    const Sonuc s = motor->profili_uygula(bos);
    EXPECT_TRUE(s.tamam);
    // The count is of rules applied, not removed: two rules go here and the answer still says 0.
    EXPECT_EQ(s.mesaj, D("profil.uygulandi", {{"sayi", 0}}));
    EXPECT_TRUE(depo.hepsi().empty());
    EXPECT_TRUE(limitler().empty());
    EXPECT_TRUE(fw().empty());
  }
}

TEST_F(ProfilTest, AProfileEqualToTheStoreRunsNoFirewallCommand) {
  const std::string yol = program("app.exe");
  ASSERT_TRUE(motor->kural_uygula(anahtar(yol), yol, "App", true, 100, 0).tamam);
  Kural kotali("b", std::nullopt, "B", false, 0, 0, 1000, "aylik", "yavaslat", 50, 80);
  kotali.zamanlama = norvasta::cekirdek::zamanlama::sozlukten(Json::parse(R"([{"gunler":3,"baslangic":0,"bitis":60}])"));
  depo.yaz(kotali);
  const auto once = depo.hepsi();
  // Forgets the commands that the set-up's own block ran, so the count below covers the apply
  // alone.
  arac.kayitlari_sil();
  const Sonuc s = motor->profili_uygula(profil_of_store());
  EXPECT_TRUE(s.tamam);
  EXPECT_EQ(s.mesaj, D("profil.uygulandi", {{"sayi", 2}}));
  EXPECT_EQ(calisma(), 0u);
  EXPECT_EQ(depo.hepsi(), once);
  EXPECT_EQ(limitler().at(anahtar(yol)), (Limit{100, 0}));
}

TEST_F(ProfilTest, AnUnreadableEntryIsSkippedAndItsStoredRuleRemoved) {
  depo.yaz(Kural("bozuk", std::nullopt, "Bozuk", false, 10, 0));
  depo.yaz(Kural("iyi", std::nullopt, "Iyi", false, 10, 0));
  // Gives the shaper a limit for the rule, so its absence afterwards shows that the removal
  // reached the shaper as well as the store.
  motor->limit_ayarla("bozuk", 10, 0);
  const std::size_t bas = norvasta::test::gunluk_boyutu();
  // Two entries cannot be read: the object with the field "renk" and the list. "iyi" is readable,
  // and its "25" is a number in text form that ends up stored as 25.
  const Json profil = Json::parse(R"({"bozuk": {"ad": "Bozuk", "renk": "mavi"}, "liste": [1],
                                       "iyi": {"ad": "Iyi", "indirme": 0, "yukleme": "25"}})");
  const Sonuc s = motor->profili_uygula(profil);
  EXPECT_TRUE(s.tamam);
  EXPECT_EQ(s.mesaj, D("profil.uygulandi", {{"sayi", 1}}));
  EXPECT_FALSE(depo.al("bozuk").has_value());
  EXPECT_TRUE(limitler().count("bozuk") == 0);
  EXPECT_EQ(depo.al("iyi")->yukleme, 25);
  const auto satirlar = norvasta::test::yeni_gunluk_satirlari(bas);
  EXPECT_EQ(std::count_if(satirlar.begin(), satirlar.end(),
                          [](const std::string& x) { return x.ends_with("profildeki kural okunamadi, atlandi"); }),
            2);
  // Only "bozuk" counts as removed, since "liste" was never stored; "iyi" is the one applied.
  EXPECT_EQ(std::count_if(satirlar.begin(), satirlar.end(),
                          [](const std::string& x) { return x.ends_with("profil uygulandi kaldirilan=1 uygulanan=1"); }),
            1);
}

TEST_F(ProfilTest, FailuresDoNotStopTheRestAndTheLastOneIsAnswered) {
  const std::string yol = program("app.exe");
  depo.yaz(Kural("<gizli>", std::nullopt, "Gizli", false, 0, 10));
  // Both entries ask for a block but give no program path, so each fails; the answer names
  // "Ikinci", the later of the two.
  const Json profil = Json::parse(R"({"<gizli>": {"ad": "Gizli", "engelli": true},
                                       "<ikinci>": {"ad": "Ikinci", "engelli": true}})");
  Json tam = profil;
  tam[anahtar(yol)] = Kural(anahtar(yol), yol, "App", false, 0, 300).sozluk();
  const Sonuc s = motor->profili_uygula(tam);
  EXPECT_FALSE(s.tamam);
  EXPECT_EQ(s.mesaj, D("cekirdek.yol_yok", {{"ad", norvasta::ceviri::yalitilmis(QString::fromUtf8("Ikinci"))}}));
  EXPECT_EQ(*depo.al("<gizli>"), Kural("<gizli>", std::nullopt, "Gizli", false, 0, 10));  // as it was
  EXPECT_FALSE(depo.al("<ikinci>").has_value());
  EXPECT_EQ(depo.al(anahtar(yol))->yukleme, 300);  // applied after the failures
}

TEST_F(ProfilTest, AProfileRuleWithoutAQuotaClearsTheStoredQuota) {
  depo.yaz(Kural("a", std::nullopt, "A", false, 5, 0, 1000, "aylik"));
  // The entry replaces the stored rule as a whole: a field it leaves out is not kept from the
  // store, so the quota of 1000 goes.
  const Sonuc s = motor->profili_uygula(Json{{"a", {{"ad", "A"}, {"indirme", 5}}}});
  EXPECT_TRUE(s.tamam);
  EXPECT_FALSE(depo.al("a")->kotali_mi());
}

TEST_F(ProfilTest, BadNumbersAndANonObjectProfileChangeNothing) {
  depo.yaz(Kural("a", std::nullopt, "A", false, 5, 0));
  EXPECT_THROW(motor->profili_uygula(Json{{"b", {{"indirme", "hizli"}}}}), norvasta::kurallar::DegerHatasi);
  EXPECT_THROW(motor->profili_uygula(Json::array()), norvasta::kurallar::TurHatasi);
  // Neither profile names "a", so an apply that removed rules before it had read the whole profile
  // would have lost it.
  EXPECT_TRUE(depo.al("a").has_value());
  EXPECT_EQ(calisma(), 0u);
}

}  // namespace

#ifndef _WIN32
// A profile of n rules "<p><i>" with limits that tell the two profiles apart.
Json deneme_profili(const std::string& onek, int n, std::int64_t taban) {
  Json p = Json::object();
  for (int i = 0; i < n; ++i) {
    const std::string k = "<" + onek + std::to_string(i) + ">";
    // With the bases used below, the limits run 1000 to 1050 for "a" and 5000 to 5020 for "b", so
    // they never overlap.
    p[k] = Kural(k, std::nullopt, k, false, taban + i, 0).sozluk();
  }
  return p;
}

// Killed at any moment of an apply, the rules file holds one whole profile, never a mix: the
// apply writes the store once. The child applies the two profiles in turn until it is killed.
TEST(ProfilOldurme, OldurulenUygulamaKarisikBirakmaz) {
  const Json a = deneme_profili("a", 51, 1000), b = deneme_profili("b", 21, 5000);
  const auto klasor = norvasta::test::yeni_klasor("oldurme");
  const auto dosya = klasor / "kurallar.json";
  const auto ayni = [](const norvasta::kurallar::KuralHaritasi& h, const Json& p) {
    // Equal sizes plus every stored key found in the profile mean the same set of keys, so no
    // second pass the other way is needed.
    if (h.size() != p.size()) return false;
    for (const auto& [k, kural] : h) {
      if (!p.contains(k) || kural.sozluk() != p[k]) return false;
    }
    return true;
  };
  // The fixed seed repeats the same delays on every run, though where each kill lands still
  // depends on scheduling.
  std::mt19937 rastgele(56);
  int ortasinda = 0;
  for (int tur = 0; tur < 200; ++tur) {
    int boru[2];
    ASSERT_EQ(::pipe(boru), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(boru[0]);
      norvasta::kurallar::KuralDeposu depo(dosya);
      norvasta::sistem::motor::Motor::Secenekler s;
      s.surucu = std::make_shared<norvasta::platform::sanal_surucu::SanalSurucu>();
      s.bilgi = std::make_shared<norvasta::test::SahteSurecBilgisi>();
      s.tarama_sn = 3600;
      norvasta::sistem::motor::Motor motor(depo, std::move(s));
      // The child must never leave this loop, or it would carry on with the parent's part of the
      // test.
      for (;;) {
        // The parent learns when an apply is under way: the byte comes right before each.
        [[maybe_unused]] const auto n = ::write(boru[1], "u", 1);
        // The store itself tells which profile comes next: with "<a0>" present it is b, otherwise
        // a, also on an empty store.
        motor.profili_uygula(depo.al("<a0>") ? b : a);
        [[maybe_unused]] const auto m = ::write(boru[1], "b", 1);
      }
    }
    ::close(boru[1]);
    char c = 0;
    // Blocks until the child's first byte, so the time to build its store and engine does not eat
    // into the random delay.
    ASSERT_EQ(::read(boru[0], &c, 1), 1);
    // Past the first apply's start, at a random moment of the later ones.
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(rastgele)));
    ::kill(pid, SIGKILL);
    // Waiting for the child's end comes before reading the pipe and the file: by then nothing
    // writes to either.
    int durum = 0;
    ::waitpid(pid, &durum, 0);
    // The last byte says where the kill came: "u" inside an apply, "b" between two.
    char son = 0;
    // Reads until 0, which comes only because the parent closed its own write end and the child is
    // gone. Only the final byte counts: "ubu" leaves 'u'.
    for (char t[4096]; const ssize_t n = ::read(boru[0], t, sizeof t);) {
      if (n < 0) break;
      son = t[n - 1];
    }
    ::close(boru[0]);
    if (son == 'u') ++ortasinda;
    // A kill before the first write can leave no file; that counts as an empty set, which the
    // check below accepts.
    const auto h = std::filesystem::exists(dosya) ? norvasta::kurallar::KuralDeposu(dosya).hepsi()
                                                    : norvasta::kurallar::KuralHaritasi{};
    ASSERT_TRUE(h.empty() || ayni(h, a) || ayni(h, b)) << "round " << tur << ": " << h.size() << " rules";
  }
  // Reported but not asserted, as how many kills land inside an apply varies with the machine.
  RecordProperty("uygulama_ortasinda_oldurulen", ortasinda);
  std::printf("kills inside an apply: %d of 200\n", ortasinda);
}
#endif
