#pragma once
// The single-thread background worker: slow, system-changing commands run one at a time in
// submission order off the UI thread, and their results come back to the UI thread, where the
// job's callback runs. Only user jobs (not background ones) make the worker busy.
// Every member is called on the UI thread; only job functions run on the worker's thread.

#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include <QObject>
#include <QString>

class QThreadPool;

namespace norvasta::arayuz::isci {

// What a job raised: the error itself and a text for "hata.beklenmeyen".
struct Hata {
  std::exception_ptr istisna;
  QString metin;
};

// The error's own text for the user; a type without one gives a fixed word.
QString hata_metni(const std::exception_ptr& hata);

// The part of a job that runs on the worker's thread: the function and the slot for its result.
class IsKutusu {
 public:
  virtual ~IsKutusu() = default;
  // Runs the job function; an error it raises passes on to the caller.
  virtual void calis() = 0;
  std::optional<Hata> hata;
};

class Posta;

// The hand-over between a retired worker and the next one: it opens once every job the retired
// worker had queued has ended, and the next worker runs nothing before that.
class Kapi {
 public:
  void ac();
  // The waiting worker is going away: its waiting job gives up instead of running.
  void vazgec();
  // Worker's thread: true once open, false when given up.
  bool bekle();
  // True when open within ms milliseconds.
  bool bekle_en_cok(int ms);

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool acik_ = false;
  bool vazgecildi_ = false;
};

class Isci : public QObject {
  Q_OBJECT
 public:
  static constexpr int VARSAYILAN_BEKLEME_MS = 5000;

  // once: the gate of the retired worker this one follows; no job starts before it opens.
  explicit Isci(QObject* ebeveyn = nullptr, std::shared_ptr<Kapi> once = {});
  // Delivers nothing more, drops jobs that have not started and waits for the running one as
  // bekle() does; a job still running then keeps the pool, which goes once that job ends.
  // A retired worker neither drops nor waits: its queue runs out on its own thread.
  ~Isci() override;

  // Retires the worker without waiting: what it has queued still runs, in order; it takes no
  // new job. The gate opens when the last queued job has ended.
  std::shared_ptr<Kapi> devret();
  // Back in service (the next worker could not be built); the gate still opens as it would.
  void devri_geri_al() noexcept { _devredildi = false; }

  // Queues fn (no arguments, any movable result) and returns at once. On the UI thread later:
  //   geri_cagri(std::optional<R> sonuc, std::optional<Hata> hata)  for a job returning R,
  //   geri_cagri(std::optional<Hata> hata)                          for a job returning void;
  // exactly one of the two is set for R. A user job queued while none is pending emits
  // mesgul_degisti(true) before this returns.
  template <class Fn, class GeriCagri>
  void calistir(Fn fn, GeriCagri geri_cagri, bool arka_plan = false);

  // True while a user job is queued, running, or waiting for its delivery.
  bool mesgul_mu() const;

  // Blocks until every queued and running job has finished, at most ms milliseconds; true when
  // they all did (the retired worker's before them included). Delivers nothing: callbacks stay
  // queued for the event loop.
  bool bekle(int ms = VARSAYILAN_BEKLEME_MS);

  // Test seams: the pool, and how long the destructor waits.
  QThreadPool* havuz() const noexcept { return _havuz; }
  void yikim_bekleme_ayarla(int ms) noexcept { _yikim_ms = ms; }

 signals:
  // True when the worker becomes busy, false after the callback of the last pending user job.
  void mesgul_degisti(bool mesgul);
  // Internal: job no has finished (emitted on the worker's thread).
  void _bitti(int no);

 private:
  struct Kayit {
    std::function<void()> teslim;  // calls the callback with the job's outcome
    bool arka_plan;
  };

  void _gonder(std::shared_ptr<IsKutusu> kutu, std::function<void()> teslim, bool arka_plan);
  void _teslim(int no);
  static void _birak(QThreadPool* havuz);

  QThreadPool* _havuz;
  std::map<int, Kayit> _bekleyenler;
  // The pending jobs that are not background ones: a turn can queue thousands of background
  // jobs, and the busy test runs at every queuing and every tick.
  int _on_plandakiler = 0;
  int _sayac = 0;
  std::shared_ptr<Posta> _posta;
  std::shared_ptr<Kapi> _once;
  bool _devredildi = false;
  int _yikim_ms = VARSAYILAN_BEKLEME_MS;
};

namespace ic {

template <class R>
struct Sonucu {
  std::optional<R> deger;
};
template <>
struct Sonucu<void> {};

template <class Fn>
class TurluKutu final : public IsKutusu {
 public:
  using R = std::invoke_result_t<Fn&>;
  explicit TurluKutu(Fn fn) : fn_(std::move(fn)) {}
  void calis() override {
    if constexpr (std::is_void_v<R>) {
      fn_();
    } else {
      sonuc.deger.emplace(fn_());
    }
  }
  Sonucu<R> sonuc;

 private:
  Fn fn_;
};

}  // namespace ic

template <class Fn, class GeriCagri>
void Isci::calistir(Fn fn, GeriCagri geri_cagri, bool arka_plan) {
  using Kutu = ic::TurluKutu<std::decay_t<Fn>>;
  using R = typename Kutu::R;
  auto kutu = std::make_shared<Kutu>(std::move(fn));
  // Shared so that a move-only callback fits in the record; it never leaves the UI thread.
  auto geri = std::make_shared<std::decay_t<GeriCagri>>(std::move(geri_cagri));
  std::function<void()> teslim = [kutu, geri] {
    if constexpr (std::is_void_v<R>) {
      (*geri)(std::move(kutu->hata));
    } else {
      (*geri)(std::move(kutu->sonuc.deger), std::move(kutu->hata));
    }
  };
  _gonder(std::move(kutu), std::move(teslim), arka_plan);
}

}  // namespace norvasta::arayuz::isci
