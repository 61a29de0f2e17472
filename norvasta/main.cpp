#include "norvasta/main.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <exception>
#include <mutex>
#include <system_error>
#include <string>
#include <utility>

#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QVariant>

#include "norvasta/ayarlar.h"
#include "norvasta/ceviri.h"
#include "norvasta/cokme.h"
#include "norvasta/gunluk.h"
#include "norvasta/konum.h"
#include "norvasta/kurallar.h"
#include "norvasta/main_arayuz.h"
#include "norvasta/platform/cikis_sinyali.h"
#include "norvasta/platform/dosya.h"
#include "norvasta/platform/gercek_surucu.h"
#include "norvasta/platform/surec.h"
#include "norvasta/platform/yol.h"
#include "norvasta/sistem/windivert_yukle.h"
#include "norvasta/yollar.h"

namespace norvasta::main {
namespace {

using ceviri::D;

QString ad() {
  return QString::fromUtf8(ayarlar::UYGULAMA_ADI.data(), static_cast<qsizetype>(ayarlar::UYGULAMA_ADI.size()));
}

QString baslatilamadi() { return D("main.baslatilamadi", {{"ad", ayarlar::UYGULAMA_ADI}}); }

// Whatever the application's "ana_pencere" property holds when start-up ends is deleted, after
// the engine has been stopped (locals are destroyed in reverse order).
class PencereSahibi {
 public:
  explicit PencereSahibi(QCoreApplication& uygulama) : uygulama_(uygulama) {}
  ~PencereSahibi() { delete uygulama_.property("ana_pencere").value<QObject*>(); }
  PencereSahibi(const PencereSahibi&) = delete;
  PencereSahibi& operator=(const PencereSahibi&) = delete;

 private:
  QCoreApplication& uygulama_;
};

// The store's own message is in its developers' words: the box speaks the user's language.
QString bozuk_kurallar_metni(const kurallar::KuralDosyasiBozuk& e) {
  using Neden = kurallar::KuralDosyasiBozuk::Neden;
  QString neden;
  switch (e.neden()) {
    case Neden::okunamadi: neden = D("main.kurallar_bozuk.okunamadi", {{"kod", e.hata_kodu()}}); break;
    case Neden::cok_buyuk: neden = D("main.kurallar_bozuk.cok_buyuk"); break;
    case Neden::json_degil: neden = D("main.kurallar_bozuk.json"); break;
    case Neden::kural_degil: neden = D("main.kurallar_bozuk.icerik"); break;
  }
  return D(e.yedeklendi() ? "main.kurallar_bozuk" : "main.kurallar_bozuk.yedeklenemedi",
           {{"yol", QString::fromStdString(platform::yol::gorunen_yol(platform::yol::utf8_metni(e.yedek())))},
            {"neden", neden}});
}

// A request to end during the first box: no second read and no second box.
std::shared_ptr<kurallar::KuralDeposu> kural_deposunu_ac(const Parcalar& p, const bool& cikis_istendi) {
  try {
    return p.kural_deposu();
  } catch (const kurallar::KuralDosyasiBozuk& ilk) {
    // The line says what happened to the file (a move that failed left it in place) and which
    // copy holds it, by the end its name adds: the log holds no path.
    if (ilk.yedeklendi()) {
      gunluk::g().uyari("kurallar dosyasi bozuk, yedeklendi ek=%s", ilk.ek());
    } else {
      gunluk::g().uyari("kurallar dosyasi bozuk, yedeklenemedi");
    }
    p.hata_goster(ad(), bozuk_kurallar_metni(ilk));
  }
  if (cikis_istendi) return nullptr;
  try {
    return p.kural_deposu();
  } catch (const kurallar::KuralDosyasiBozuk& ikinci) {
    p.hata_goster(baslatilamadi(), bozuk_kurallar_metni(ikinci));
    return nullptr;
  }
}

// "baslik: mesaj" and a line end.
void standart_hataya(const QString& baslik, const QString& mesaj) {
  const QByteArray satir = (baslik + QStringLiteral(": ") + mesaj + QLatin1Char('\n')).toUtf8();
  std::fwrite(satir.constData(), 1, static_cast<std::size_t>(satir.size()), stderr);
  std::fflush(stderr);
}

// The data folder, before anything is written through it and before the engine starts: one
// someone else controls could redirect the log and every data file; one that cannot be made or
// written would lose every change. Either is a box and exit code 1; nothing is logged, as the log
// lives there too.
bool veri_dizini_hazir(const Parcalar& p) {
  const auto yol8 = yollar::veri_dizini().u8string();
  const std::string_view yol(reinterpret_cast<const char*>(yol8.data()), yol8.size());
  std::error_code hata;
  QString mesaj;
  try {
    yollar::veri_dizinini_hazirla();
    hata = platform::dosya::yazma_denemesi(yollar::veri_dizini());
    if (!hata) return true;
  } catch (const yollar::GuvensizVeriDizini& e) {
    // A link or a file in its place or on its path is no one's folder: it has its own text.
    mesaj = e.neden() == platform::dosya::KlasorGuveni::klasor_degil ? D("main.veri_dizini_klasor_degil", {{"yol", yol}})
                                                                       : D("main.veri_dizini_guvensiz", {{"yol", yol}});
  } catch (const std::system_error& e) {
    hata = e.code();
  }
  if (mesaj.isEmpty()) mesaj = D("main.veri_dizini_yazilamiyor", {{"yol", yol}, {"hata", hata.message()}});
  standart_hataya(baslatilamadi(), mesaj);
  p.hata_goster(baslatilamadi(), mesaj);
  return false;
}

// Why the lock could not be taken, in the user's language. Nothing is logged: the log lies in
// the data folder, which is not touched before the lock is held.
QString kilit_alinamadi_metni(platform::tek_ornek::Sonuc sonuc, const std::error_code& hata) {
  using platform::tek_ornek::Sonuc;
  QString neden;
  switch (sonuc) {
    case Sonuc::klasor_degil: neden = D("main.kilit_alinamadi.klasor_degil"); break;
    case Sonuc::klasor_baskasinin: neden = D("main.kilit_alinamadi.baskasinin"); break;
    case Sonuc::klasor_acik: neden = D("main.kilit_alinamadi.acik"); break;
    case Sonuc::dosya_degil: neden = D("main.kilit_alinamadi.dosya_degil"); break;
    case Sonuc::alindi:
    case Sonuc::baskasinda:
    case Sonuc::olusturulamadi: neden = D("main.kilit_alinamadi.hata", {{"hata", hata.message()}}); break;
  }
#ifdef _WIN32
  const std::string yol = "Global\\" + std::string(ayarlar::UYGULAMA_ADI);
#else
  const auto yol8 = kilit_klasoru().u8string();
  const std::string_view yol(reinterpret_cast<const char*>(yol8.data()), yol8.size());
#endif
  return D("main.kilit_alinamadi", {{"ad", ayarlar::UYGULAMA_ADI}, {"yol", yol}, {"neden", neden}});
}

std::mutex kilit_klasoru_kilidi;
std::filesystem::path kilit_klasoru_yerine;
// Shutdown, logout and Ctrl+C end the program as its own exits do: with the window up, through
// the window's exit, which saves the usage, and then the loop's end, after which the engine stops
// and takes its kernel state down. The handler only wakes the loop. One that comes while a
// start-up box runs its own loop ends that box; istendi tells start-up to stop once the box has
// returned, since no later box and no engine may come after it.
void sinyalle_cikis(QCoreApplication& uygulama, bool& istendi) {
  const int fd = platform::cikis_sinyali::kur();
  if (fd < 0) return;
  auto* bildirici = new QSocketNotifier(fd, QSocketNotifier::Read, &uygulama);
  QObject::connect(bildirici, &QSocketNotifier::activated, &uygulama, [fd, &uygulama, &istendi] {
    try {
      if (!platform::cikis_sinyali::oku(fd)) return;
      const bool ilk = !std::exchange(istendi, true);
      if (ilk) gunluk::g().bilgi("cikis sebep=%s", "sinyal");
      if (!ilk || !arayuz::pencereden_cik(uygulama.property("ana_pencere").value<QObject*>())) uygulama.exit(0);
    } catch (...) {
      cokme::yakalanmamis("sinyal", std::current_exception());
    }
  });
}

// The toolkit ends the process with exit() when the display goes away with the session, without
// returning from the loop: the window's usage is saved then, as any end saves it.
QCoreApplication* son_kayit_uygulamasi = nullptr;
bool dongu_bitti = false;
extern "C" void son_kayit() {
  if (dongu_bitti || son_kayit_uygulamasi == nullptr) return;
  arayuz::son_kayit(son_kayit_uygulamasi->property("ana_pencere").value<QObject*>());
}

int sira(int argc, char** argv, const Parcalar& p) {
  // 1. Crash hooks, before anything else can fail; their file comes once the folder is known fit.
  cokme::kancalari_kur();
  if (argc > 0 && argv[0] != nullptr) konum::baslangic_yolu_ayarla(argv[0]);

  // 2. Version and installer flags, without any Qt object.
  const std::vector<std::string> argumanlar(argv, argv + std::max(argc, 0));
  if (const auto kod = kurulum_komutu(argumanlar, p.kurulum)) return *kod;

  // 3. to 6. The application object, language, theme and icon, so that every box below is in
  // the user's language, themed and carries the icon.
  bool cikis_istendi = false;  // outlives the application object, whose handler sets it
  const auto uygulama = p.uygulama(argc, argv);
  uygulama->setApplicationName(ad());
  p.dil(*uygulama);
  p.tema(*uygulama);
  p.ikon(*uygulama);
  sinyalle_cikis(*uygulama, cikis_istendi);

  // Without the rights this box is the only thing the user sees: a data folder root made cannot
  // even be examined, and nothing may be written or logged into one that happens to be writable.
  // A request to end that came while a box was up ends the run there, as it would with the
  // window up: no later box.
  const auto kutudan_sonra = [&cikis_istendi](int kod) { return cikis_istendi ? 0 : kod; };
  if (!p.yonetici_mi()) {
    p.hata_goster(baslatilamadi(), sistem::windivert_yukle::yetki_mesaji());
    return kutudan_sonra(1);
  }

  // 7. A second instance would compete for the same packets and take down the first one's
  // kernel rules. The lock lies outside the data folder, so it holds whatever state that is in.
  // A lock that could not be taken is no lock: start-up never runs without one.
  std::error_code kilit_hatasi;
  const auto kilit = p.tek_ornek(kilit_hatasi);
  if (kilit == platform::tek_ornek::Sonuc::baskasinda) {
    gunluk::g().bilgi("cikis sebep=%s", "tek_ornek");
    p.hata_goster(ad(), D("main.zaten_calisiyor", {{"ad", ayarlar::UYGULAMA_ADI}}));
    return kutudan_sonra(1);
  }
  if (kilit != platform::tek_ornek::Sonuc::alindi) {
    const QString mesaj = kilit_alinamadi_metni(kilit, kilit_hatasi);
    standart_hataya(baslatilamadi(), mesaj);
    p.hata_goster(baslatilamadi(), mesaj);
    return kutudan_sonra(1);
  }

  // The log, the crash file and every data file live in the data folder.
  if (!veri_dizini_hazir(p)) return kutudan_sonra(1);
  cokme::dosyayi_kur();

  // 8.
  gunluk::kur().bilgi("acilis surum=%s dil=%s", ayarlar::SURUM, ceviri::aktif_dil());

  // 9. The message may name the system's own error text: it is shown, never logged.
  const auto surucu = p.surucu_durumu();
  if (!surucu.tamam) {
    gunluk::g().hata("surucu hazir degil");
    p.hata_goster(baslatilamadi(), surucu.mesaj);
    return kutudan_sonra(1);
  }

  // 10. and 11.
  yollar::veri_dizinini_hazirla();
  // What a run that ended uncleanly left changed on the host is put back first. Its record lies
  // beside the lock, one for the machine: a run with another data folder finds it too.
  platform::durum_klasoru_ayarla(kilit_klasoru());
  const auto depo = kural_deposunu_ac(p, cikis_istendi);
  // A request to end that came during a box above: the run ends here, before the engine.
  if (cikis_istendi) return 0;
  if (!depo) return 1;

  // 12. to 14.
  const auto motor = p.motor(depo);
  const auto tercihler = ayarlar::ayarlari_oku();
  motor->anahtarlari_ayarla(ayarlar::anahtar_acik_mi(tercihler, "limitler_acik"),
                            ayarlar::anahtar_acik_mi(tercihler, "engeller_acik"));
  motor->basla();

  // 15. to 17. The engine is stopped however the window's construction or the loop ends; an
  // error of durdur wins over theirs.
  const PencereSahibi sahip(*uygulama);
  int sonuc = 0;
  try {
    uygulama->setProperty("ana_pencere", QVariant::fromValue(p.ana_pencere(*uygulama, *motor)));
    static std::once_flag kayit_kuruldu;
    std::call_once(kayit_kuruldu, [] { std::atexit(son_kayit); });
    son_kayit_uygulamasi = uygulama.get();
    dongu_bitti = false;
    sonuc = p.dongu(*uygulama);
  } catch (...) {
    dongu_bitti = true;
    motor->durdur();
    throw;
  }
  dongu_bitti = true;
  son_kayit_uygulamasi = nullptr;
  motor->durdur();
  return sonuc;
}

}  // namespace

std::optional<int> kurulum_komutu(const std::vector<std::string>& argv, const KurulumIslemleri& islemler) {
  if (argv.size() < 2) return std::nullopt;
  const auto ilk = argv.begin() + 1;
  if (std::find(ilk, argv.end(), "--surum") != argv.end()) {
    cokme::dosyayi_kur();
    // Seen in the console it was started from, though the program has no console of its own.
    platform::surec::ust_konsola_baglan();
    const std::string satir = std::string(ayarlar::SURUM) + "\n";
    std::fwrite(satir.data(), 1, satir.size(), stdout);
    std::fflush(stdout);
    return 0;
  }
  const auto bayrak = std::find_if(ilk, argv.end(), [](const std::string& a) {
    return std::find(KURULUM_BAYRAKLARI.begin(), KURULUM_BAYRAKLARI.end(), a) != KURULUM_BAYRAKLARI.end();
  });
  if (bayrak == argv.end()) return std::nullopt;

  cokme::dosyayi_kur();
  yollar::veri_dizinini_hazirla();
  auto& g = gunluk::kur();
  if (*bayrak == KURULUM_BAYRAKLARI[2]) {
    // A running copy's rules and marks are its own: clearing them from under it would leave it
    // neither blocking nor limiting while its window says it does.
    std::error_code kilit_hatasi;
    const auto kilit = islemler.tek_ornek ? islemler.tek_ornek(kilit_hatasi) : tek_ornek_kilidi(kilit_hatasi);
    if (kilit != platform::tek_ornek::Sonuc::alindi) {
      ceviri::dili_ayarla(arayuz::baslangic_dili());
      const bool calisiyor = kilit == platform::tek_ornek::Sonuc::baskasinda;
      const QByteArray satir =
          ((calisiyor ? D("main.temizlik_calisiyor", {{"ad", ayarlar::UYGULAMA_ADI}})
                      : kilit_alinamadi_metni(kilit, kilit_hatasi)) +
           QLatin1Char('\n'))
              .toUtf8();
      std::fwrite(satir.constData(), 1, static_cast<std::size_t>(satir.size()), stderr);
      std::fflush(stderr);
      g.bilgi("kurulum komutu=%s sonuc=%s", *bayrak, calisiyor ? "calisiyor" : "olmadi");
      g.bilgi("cikis sebep=%s", "kurulum");
      return calisiyor ? CALISIRKEN_TEMIZLENMEZ : 1;
    }
  }
  bool tamam = true;
  if (*bayrak == KURULUM_BAYRAKLARI[0]) {
    tamam = islemler.baslangici_kur();
  } else if (*bayrak == KURULUM_BAYRAKLARI[1]) {
    tamam = islemler.baslangici_kaldir();
  } else {
    g.bilgi("kurulum kural temizligi sayi=%d", islemler.kurallari_temizle());
  }
  g.bilgi("kurulum komutu=%s sonuc=%s", *bayrak, tamam ? "tamam" : "olmadi");
  g.bilgi("cikis sebep=%s", "kurulum");
  return tamam ? 0 : 1;
}

int calistir(int argc, char** argv) { return calistir(argc, argv, varsayilan_parcalar()); }

int calistir(int argc, char** argv, const Parcalar& parcalar) {
  try {
    return sira(argc, argv, parcalar);
  } catch (...) {
    cokme::ana_kanca(std::current_exception());
    return 1;
  }
}

void hata_goster(const QString& baslik, const QString& mesaj) noexcept {
  try {
    if (QCoreApplication::instance() != nullptr && arayuz::kutu_goster(baslik, mesaj)) return;
  } catch (...) {
  }
  try {
    standart_hataya(baslik, mesaj);
  } catch (...) {
  }
}

platform::tek_ornek::Sonuc tek_ornek_kilidi(std::error_code& hata) {
  return platform::tek_ornek::kilitle("Global\\" + std::string(ayarlar::UYGULAMA_ADI), kilit_klasoru(), &hata);
}

std::filesystem::path kilit_klasoru() {
  {
    std::lock_guard kilit(kilit_klasoru_kilidi);
    if (!kilit_klasoru_yerine.empty()) return kilit_klasoru_yerine;
  }
  return std::filesystem::path("/run") / std::string(ayarlar::UYGULAMA_ADI);
}

void kilit_klasoru_ayarla(std::filesystem::path klasor) {
  std::lock_guard kilit(kilit_klasoru_kilidi);
  kilit_klasoru_yerine = std::move(klasor);
}

}  // namespace norvasta::main
