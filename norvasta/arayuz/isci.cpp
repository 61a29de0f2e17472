#include "norvasta/arayuz/isci.h"

#include <chrono>
#include <mutex>
#include <stdexcept>

#include <QDeadlineTimer>
#include <QPointer>
#include <QRunnable>
#include <QThreadPool>

#include "norvasta/cokme.h"

namespace norvasta::arayuz::isci {

// The one way from a job back to its worker. The worker's destructor closes it, so a job that
// ends after the worker has gone reports to no one.
class Posta {
 public:
  explicit Posta(Isci* isci) : isci_(isci) {}
  // Worker's thread. Under the lock the worker cannot finish its destructor meanwhile.
  void bildir(int no) {
    std::lock_guard kilit(m_);
    if (isci_ != nullptr) emit isci_->_bitti(no);
  }
  void kapat() {
    std::lock_guard kilit(m_);
    isci_ = nullptr;
  }

 private:
  std::mutex m_;
  Isci* isci_;
};

namespace {

// Carries one job onto the worker's thread; the pool deletes it after run.
class Is final : public QRunnable {
 public:
  Is(std::shared_ptr<IsKutusu> kutu, int no, std::shared_ptr<Posta> posta, std::shared_ptr<Kapi> once)
      : kutu_(std::move(kutu)), no_(no), posta_(std::move(posta)), once_(std::move(once)) {}

  void run() override {
    // Only one worker's jobs at a time: this one's wait on this thread, never on the UI's.
    if (once_ && !once_->bekle()) return;
    try {
      kutu_->calis();
    } catch (...) {
      const auto hata = std::current_exception();
      cokme::thread_kancasi(hata);
      try {
        kutu_->hata = Hata{hata, hata_metni(hata)};
      } catch (...) {
        kutu_->hata = Hata{hata, QString()};
      }
    }
    posta_->bildir(no_);
  }

 private:
  std::shared_ptr<IsKutusu> kutu_;
  int no_;
  std::shared_ptr<Posta> posta_;
  std::shared_ptr<Kapi> once_;
};

}  // namespace

void Kapi::ac() {
  {
    std::lock_guard kilit(m_);
    acik_ = true;
  }
  cv_.notify_all();
}

void Kapi::vazgec() {
  {
    std::lock_guard kilit(m_);
    vazgecildi_ = true;
  }
  cv_.notify_all();
}

bool Kapi::bekle() {
  std::unique_lock kilit(m_);
  cv_.wait(kilit, [this] { return acik_ || vazgecildi_; });
  return acik_ && !vazgecildi_;
}

bool Kapi::bekle_en_cok(int ms) {
  std::unique_lock kilit(m_);
  return cv_.wait_for(kilit, std::chrono::milliseconds(ms), [this] { return acik_; });
}

QString hata_metni(const std::exception_ptr& hata) {
  try {
    std::rethrow_exception(hata);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("?");
  }
}

Isci::Isci(QObject* ebeveyn, std::shared_ptr<Kapi> once)
    : QObject(ebeveyn), _havuz(new QThreadPool(this)), _posta(std::make_shared<Posta>(this)), _once(std::move(once)) {
  _havuz->setMaxThreadCount(1);
  connect(this, &Isci::_bitti, this, &Isci::_teslim);
}

Isci::~Isci() {
  _posta->kapat();
  if (_devredildi) {
    _birak(_havuz);
    return;
  }
  if (_once) _once->vazgec();
  _havuz->clear();
  if (!_havuz->waitForDone(_yikim_ms)) _birak(_havuz);
}

void Isci::_birak(QThreadPool* havuz) {
  // QThreadPool's destructor would wait for the running job without end. The pool is let go
  // and deletes itself on the UI thread once its jobs have ended.
  havuz->setParent(nullptr);
  havuz->start([havuz] { havuz->deleteLater(); });
}

std::shared_ptr<Kapi> Isci::devret() {
  auto kapi = std::make_shared<Kapi>();
  _devredildi = true;
  // The pool runs one job at a time in submission order: this one runs after all queued.
  _havuz->start([kapi] { kapi->ac(); });
  return kapi;
}

void Isci::_gonder(std::shared_ptr<IsKutusu> kutu, std::function<void()> teslim, bool arka_plan) {
  // A retired worker's window is going: nothing it asks for now may run beside the next one.
  if (_devredildi) return;
  const int no = _sayac++;
  const bool onceki = mesgul_mu();
  _bekleyenler.emplace(no, Kayit{std::move(teslim), arka_plan});
  if (!arka_plan) ++_on_plandakiler;
  if (!onceki && mesgul_mu()) emit mesgul_degisti(true);
  _havuz->start(new Is(std::move(kutu), no, _posta, _once));
}

bool Isci::mesgul_mu() const { return _on_plandakiler > 0; }

bool Isci::bekle(int ms) {
  const QDeadlineTimer son(ms);
  if (_once && !_once->bekle_en_cok(ms)) return false;
  return _havuz->waitForDone(static_cast<int>(son.remainingTime()));
}

void Isci::_teslim(int no) {
  try {
    const bool onceki = mesgul_mu();
    const auto it = _bekleyenler.find(no);
    if (it == _bekleyenler.end()) return;
    const Kayit kayit = std::move(it->second);
    _bekleyenler.erase(it);
    if (!kayit.arka_plan) --_on_plandakiler;
    // A failing callback must not leave the busy state standing.
    const QPointer<Isci> bu(this);
    try {
      kayit.teslim();
    } catch (...) {
      cokme::yakalanmamis(cokme::ANA, std::current_exception());
    }
    if (bu.isNull()) return;  // the callback took the worker down with its owner
    if (onceki && !mesgul_mu()) emit mesgul_degisti(false);
  } catch (...) {
    cokme::yakalanmamis(cokme::ANA, std::current_exception());
  }
}

}  // namespace norvasta::arayuz::isci
