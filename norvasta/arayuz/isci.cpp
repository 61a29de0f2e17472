#include "norvasta/arayuz/isci.h"

#include <mutex>
#include <stdexcept>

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
  Is(std::shared_ptr<IsKutusu> kutu, int no, std::shared_ptr<Posta> posta)
      : kutu_(std::move(kutu)), no_(no), posta_(std::move(posta)) {}

  void run() override {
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
};

}  // namespace

QString hata_metni(const std::exception_ptr& hata) {
  try {
    std::rethrow_exception(hata);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("?");
  }
}

Isci::Isci(QObject* ebeveyn) : QObject(ebeveyn), _havuz(new QThreadPool(this)), _posta(std::make_shared<Posta>(this)) {
  _havuz->setMaxThreadCount(1);
  connect(this, &Isci::_bitti, this, &Isci::_teslim);
}

Isci::~Isci() {
  _posta->kapat();
  _havuz->clear();
  if (!_havuz->waitForDone(_yikim_ms)) {
    // QThreadPool's destructor would wait for the stuck job without end. The pool is let go
    // and deletes itself on the UI thread once that job has ended.
    QThreadPool* havuz = _havuz;
    havuz->setParent(nullptr);
    havuz->start([havuz] { havuz->deleteLater(); });
  }
}

void Isci::_gonder(std::shared_ptr<IsKutusu> kutu, std::function<void()> teslim, bool arka_plan) {
  const int no = _sayac++;
  const bool onceki = mesgul_mu();
  _bekleyenler.emplace(no, Kayit{std::move(teslim), arka_plan});
  if (!onceki && mesgul_mu()) emit mesgul_degisti(true);
  _havuz->start(new Is(std::move(kutu), no, _posta));
}

bool Isci::mesgul_mu() const {
  for (const auto& [no, kayit] : _bekleyenler) {
    if (!kayit.arka_plan) return true;
  }
  return false;
}

bool Isci::bekle(int ms) { return _havuz->waitForDone(ms); }

void Isci::_teslim(int no) {
  try {
    const bool onceki = mesgul_mu();
    const auto it = _bekleyenler.find(no);
    if (it == _bekleyenler.end()) return;
    const Kayit kayit = std::move(it->second);
    _bekleyenler.erase(it);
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
