/*
 * Checks a worker that runs jobs one at a time on its own thread pool and hands each result or
 * error to a callback through the event loop. The tests hold jobs with a latch to fix the order of
 * events, then spin the event loop until the callbacks have run. They follow the busy signal,
 * errors thrown by jobs and callbacks, waiting, and destruction with a stuck job. The last two
 * pass a retired worker's queue to a successor through a gate and use a shared log to show that
 * jobs of the two never overlap.
 */
#include "norvasta/arayuz/isci.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>
#include <QThreadPool>

namespace {

using norvasta::arayuz::isci::Hata;
using norvasta::arayuz::isci::Isci;

// Holds a job until the test lets it go.
class Mandal {
 public:
  // The predicate makes the order harmless: a job that arrives after `ac()` passes straight
  // through, and a spurious wake-up goes back to sleep. The latch never closes again.
  void bekle() {
    std::unique_lock k(m_);
    cv_.wait(k, [this] { return acik_; });
  }
  // The flag changes under the lock, so a waiter cannot miss it between testing the predicate and
  // falling asleep. Notifying after the release spares the woken thread a wait for the mutex.
  void ac() {
    {
      std::lock_guard k(m_);
      acik_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool acik_ = false;
};

struct IsciOlaylari {
  std::vector<std::string> kayit;
  int teslim = 0;
};

// The worker is also the context object, so the slot runs on the worker object's thread and the
// connection ends with it.
void baglan(Isci& isci, IsciOlaylari& o) {
  QObject::connect(&isci, &Isci::mesgul_degisti, &isci,
                   [&o](bool mesgul) { o.kayit.push_back(mesgul ? "mesgul" : "bos"); });
}

struct MesgulDurumu {
  const char* ad;
  std::vector<bool> arka_plan;  // one job per entry
  std::vector<std::string> beklenen;
};

// cN: job N submitted; gN:M: its callback ran with mesgul_mu() == M.
const MesgulDurumu MESGUL_DURUMLARI[] = {
    {"yalniz arka plan", {true}, {"c0", "g0:0"}},
    {"iki kullanici isi", {false, false}, {"mesgul", "c0", "c1", "g0:1", "g1:0", "bos"}},
    {"kullanici sonra arka plan", {false, true}, {"mesgul", "c0", "c1", "g0:0", "bos", "g1:0"}},
    {"arka plan sonra kullanici", {true, false}, {"c0", "mesgul", "c1", "g0:1", "g1:0", "bos"}},
};

// Only user jobs count as busy. With two of them the first submission emits "mesgul" and the
// second nothing; the first callback still sees busy (g0:1), the last one no longer does (g1:0),
// and "bos" follows that callback.
TEST(Isci, MesgulGecisleri) {
  for (const auto& d : MESGUL_DURUMLARI) {
    SCOPED_TRACE(d.ad);
    Isci isci;
    IsciOlaylari o;
    baglan(isci, o);
    Mandal mandal;  // every job waits, so all are pending before the first delivery
    for (std::size_t i = 0; i < d.arka_plan.size(); ++i) {
      isci.calistir([&mandal] { mandal.bekle(); },
                    [&o, &isci, i](std::optional<Hata> hata) {
                      EXPECT_FALSE(hata);
                      o.kayit.push_back("g" + std::to_string(i) + ":" + (isci.mesgul_mu() ? "1" : "0"));
                      ++o.teslim;
                    },
                    d.arka_plan[i]);
      // Logged after `calistir` returns, so "mesgul" standing before "c0" proves that the signal
      // is emitted inside the call.
      o.kayit.push_back("c" + std::to_string(i));
    }
    mandal.ac();
    QTRY_COMPARE(o.teslim, static_cast<int>(d.arka_plan.size()));
    // Lets anything still posted arrive, so that a surplus signal or delivery would show up in the
    // comparison.
    QCoreApplication::processEvents();
    EXPECT_EQ(o.kayit, d.beklenen);
    EXPECT_FALSE(isci.mesgul_mu());
  }
}

TEST(Isci, HataVerenIsinGeriCagrisiHatayiAlirSonrakilerCalisir) {
  Isci isci;
  IsciOlaylari o;
  baglan(isci, o);
  // Starts with a value, so the later check proves that the callback was really handed an empty
  // result.
  std::optional<int> ilk_sonuc = 7;
  std::optional<Hata> ilk_hata;
  // The return type is spelled out because a lambda that only throws would deduce void, and the
  // callback expects an optional int.
  isci.calistir([]() -> int { throw std::runtime_error("netsh 1"); },
                [&](std::optional<int> sonuc, std::optional<Hata> hata) {
                  ilk_sonuc = sonuc;
                  ilk_hata = std::move(hata);
                });
  std::optional<int> ikinci;
  isci.calistir([] { return 42; },
                [&](std::optional<int> sonuc, std::optional<Hata> hata) {
                  EXPECT_FALSE(hata);
                  ikinci = sonuc;
                });
  QTRY_VERIFY(ikinci.has_value());
  EXPECT_EQ(*ikinci, 42);
  EXPECT_FALSE(ilk_sonuc.has_value());
  ASSERT_TRUE(ilk_hata.has_value());
  EXPECT_EQ(ilk_hata->metin, QStringLiteral("netsh 1"));
  // The error carries the original exception besides its text, so a caller can rethrow it with its
  // type intact.
  EXPECT_THROW(std::rethrow_exception(ilk_hata->istisna), std::runtime_error);
  // Both jobs were submitted before the event loop ran, so they share one busy period: one pair of
  // signals, not two.
  QTRY_COMPARE(o.kayit, (std::vector<std::string>{"mesgul", "bos"}));
}

TEST(Isci, TasinabilirSonucTeslimEdilir) {
  Isci isci;
  std::unique_ptr<std::string> alinan;
  // The result can only be moved, so this would not even compile if a step between job and
  // callback copied it.
  isci.calistir([] { return std::make_unique<std::string>("kural"); },
                [&](std::optional<std::unique_ptr<std::string>> sonuc, std::optional<Hata>) {
                  ASSERT_TRUE(sonuc.has_value());
                  alinan = std::move(*sonuc);
                });
  QTRY_VERIFY(alinan != nullptr);
  EXPECT_EQ(*alinan, "kural");
}

TEST(Isci, HataVerenGeriCagriMesgulDurumunuBirakir) {
  Isci isci;
  IsciOlaylari o;
  baglan(isci, o);
  // An exception leaving the callback must not skip the busy bookkeeping, or the worker would stay
  // busy for good.
  isci.calistir([] {}, [](std::optional<Hata>) { throw std::logic_error("geri cagri"); });
  QTRY_COMPARE(o.kayit, (std::vector<std::string>{"mesgul", "bos"}));
  EXPECT_FALSE(isci.mesgul_mu());
  bool ikinci = false;
  isci.calistir([] {}, [&](std::optional<Hata>) { ikinci = true; });
  QTRY_VERIFY(ikinci);
  EXPECT_EQ(o.kayit, (std::vector<std::string>{"mesgul", "bos", "mesgul", "bos"}));
}

TEST(Isci, Bekle) {
  Isci isci;
  EXPECT_TRUE(isci.bekle());

  Mandal mandal;
  // Atomic because the pool's thread writes it while the test reads it; `teslim` needs no such
  // care, as callbacks run from the event loop.
  std::atomic<bool> bitti = false;
  bool teslim = false;
  isci.calistir(
      [&] {
        mandal.bekle();
        bitti = true;
      },
      [&](std::optional<Hata>) { teslim = true; });
  // A timed wait that runs out returns false and leaves the job running; the wait without a limit
  // below needs the latch opened first.
  EXPECT_FALSE(isci.bekle(50));
  EXPECT_FALSE(bitti);
  EXPECT_TRUE(isci.mesgul_mu());
  mandal.ac();
  EXPECT_TRUE(isci.bekle());
  EXPECT_TRUE(bitti);
  // Waiting delivers nothing; the event loop does.
  EXPECT_FALSE(teslim);
  QTRY_VERIFY(teslim);
}

// The latch and the flags live outside the inner block because the stuck job goes on using them
// after its worker is gone.
TEST(Isci, TakilanIsleYikimSiniriIcindeDonerSonraHicbirSeyTeslimEtmez) {
  Mandal mandal;
  std::atomic<bool> ikinci_calisti = false;
  int teslim = 0;
  QPointer<QThreadPool> havuz;
  {
    auto isci = std::make_unique<Isci>();
    isci->yikim_bekleme_ayarla(100);
    havuz = isci->havuz();
    isci->calistir([&] { mandal.bekle(); }, [&](std::optional<Hata>) { ++teslim; });
    // Queued behind the stuck job; destroying the worker drops it, so it must never run.
    isci->calistir([&] { ikinci_calisti = true; }, [&](std::optional<Hata>) { ++teslim; });
    const auto once = std::chrono::steady_clock::now();
    isci.reset();
    // Far below "forever", far above the bound on a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - once, std::chrono::seconds(30));
  }
  // Has to come before the latch opens: the pool still exists only because the held job is running
  // in it.
  ASSERT_FALSE(havuz.isNull());
  mandal.ac();
  // The let-go pool goes once the stuck job has ended.
  QTRY_VERIFY_WITH_TIMEOUT(havuz.isNull(), 10000);
  QCoreApplication::processEvents();
  EXPECT_EQ(teslim, 0);
  EXPECT_FALSE(ikinci_calisti);
}

TEST(Isci, YikimBostaHemenBiter) {
  QPointer<QThreadPool> havuz;
  {
    Isci isci;
    havuz = isci.havuz();
    isci.calistir([] {}, [](std::optional<Hata>) {});
    // With no job left running, the destructor has nothing to wait for, even though the callback
    // was never delivered.
    EXPECT_TRUE(isci.bekle());
  }
  // The pool was the worker's child and went with it.
  EXPECT_TRUE(havuz.isNull());
}

// Jobs of two workers in one log; at most one of them may run at any time.
struct IsGunlugu {
  std::mutex m;
  std::vector<std::string> kayit;
  std::atomic<int> calisan = 0;
  std::atomic<int> en_cok = 0;
  void yaz(const std::string& s) {
    std::lock_guard k(m);
    kayit.push_back(s);
  }
  // The job captures this log and the latch by pointer, so both must outlive it. A held job stays
  // counted as running until the latch lets it go.
  std::function<void()> is(const std::string& ad, Mandal* mandal = nullptr) {
    return [this, ad, mandal] {
      const int n = ++calisan;
      // Raises the maximum without a lock: a failed exchange reloads `e`, and the loop ends once
      // the stored value is at least `n`. Two overlapping jobs would give n = 2 against e = 1 and
      // store 2, which breaks the expected maximum of 1.
      for (int e = en_cok; n > e && !en_cok.compare_exchange_weak(e, n);) {
      }
      yaz(ad);
      if (mandal != nullptr) mandal->bekle();
      --calisan;
    };
  }
};

TEST(Isci, DevredilenKuyrukBitmedenYenisiBaslamazArayuzBeklemez) {
  IsGunlugu g;
  Mandal mandal;
  auto eski = std::make_unique<Isci>();
  QPointer<QThreadPool> eski_havuz = eski->havuz();
  eski->calistir(g.is("eski1", &mandal), [](std::optional<Hata>) {});
  eski->calistir(g.is("eski2"), [](std::optional<Hata>) {});
  // Makes sure that "eski1" is the running job before the handover, with "eski2" still queued
  // behind it.
  QTRY_VERIFY(g.calisan == 1);

  // The gate stays shut until the old worker's queue has run out; the new worker accepts jobs
  // meanwhile but holds them back.
  const auto kapi = eski->devret();
  Isci yeni(nullptr, kapi);
  bool yeni_teslim = false;
  yeni.calistir(g.is("yeni"), [&](std::optional<Hata>) { yeni_teslim = true; });
  // Retired: it takes no new job.
  eski->calistir(g.is("gec"), [](std::optional<Hata>) {});
  // Its destruction neither waits for the held job nor drops the queued one.
  eski.reset();
  EXPECT_EQ(g.calisan, 1);
  EXPECT_FALSE(yeni.bekle(50));
  {
    std::lock_guard k(g.m);
    EXPECT_EQ(g.kayit, (std::vector<std::string>{"eski1"}));
  }

  mandal.ac();
  QTRY_VERIFY(yeni_teslim);
  EXPECT_TRUE(yeni.bekle());
  // "eski2" ran although its worker was destroyed, "gec" was refused, and "yeni" came last. No
  // lock is needed here, as the new worker has finished waiting.
  EXPECT_EQ(g.kayit, (std::vector<std::string>{"eski1", "eski2", "yeni"}));
  EXPECT_EQ(g.en_cok, 1);
  QTRY_VERIFY_WITH_TIMEOUT(eski_havuz.isNull(), 10000);
}

TEST(Isci, KapiyiBekleyenIsciYikilincaIsiCalismaz) {
  IsGunlugu g;
  Mandal mandal;
  Isci eski;
  eski.calistir(g.is("eski", &mandal), [](std::optional<Hata>) {});
  QTRY_VERIFY(g.calisan == 1);
  const auto kapi = eski.devret();
  {
    Isci yeni(nullptr, kapi);
    // The latch is still closed when this worker is destroyed, so its job cannot get through the
    // gate and has to be told to give up.
    yeni.yikim_bekleme_ayarla(10000);
    yeni.calistir(g.is("yeni"), [](std::optional<Hata>) {});
    yeni.calistir(g.is("yeni2"), [](std::optional<Hata>) {});
    // Leaves at once: its waiting job gives up.
  }
  mandal.ac();
  EXPECT_TRUE(eski.bekle());
  EXPECT_EQ(g.kayit, (std::vector<std::string>{"eski"}));
  // Undoes the handover, after which the old worker takes new jobs again.
  eski.devri_geri_al();
  bool teslim = false;
  eski.calistir(g.is("yine"), [&](std::optional<Hata>) { teslim = true; });
  QTRY_VERIFY(teslim);
}

}  // namespace
