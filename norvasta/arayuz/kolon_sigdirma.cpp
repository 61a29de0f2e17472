/*
 * Shares a header's width among its columns and remembers the widths the user drags. dagit is pure
 * arithmetic; ElleGenislikler watches the header's mouse events and resize signals, and calls
 * sigdir_ after a drag or a reset so the owner can fit the columns again. Widths set through
 * uygula are kept apart from dragged ones by uyguluyor_.
 */
#include "norvasta/arayuz/kolon_sigdirma.h"

#include <algorithm>
#include <utility>

#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>

namespace norvasta::arayuz::kolon_sigdirma {

// Returns one width per column in the given order. Widths 100, 120 and 80 in an area of 401, the
// last two marked kalan, leave 101: they get 50 and 51, giving 100, 170 and 131. When the area is
// too small nothing shrinks, and the widths come back unchanged.
std::vector<int> dagit(const std::vector<Kolon>& kolonlar, int alan) {
  std::vector<int> sonuc;
  sonuc.reserve(kolonlar.size());
  int kalan_sayisi = 0;
  for (const Kolon& k : kolonlar) {
    alan -= k.genislik;
    if (k.kalan) ++kalan_sayisi;
  }
  const int fazla = std::max(0, alan);
  int verilen = 0;
  int sira = 0;
  for (const Kolon& k : kolonlar) {
    int w = k.genislik;
    if (k.kalan) {
      // The last of them takes what an equal share leaves over.
      ++sira;
      const int pay = sira == kalan_sayisi ? fazla - verilen : fazla / kalan_sayisi;
      verilen += pay;
      w += pay;
    }
    sonuc.push_back(w);
  }
  return sonuc;
}

namespace {

// The last section the header shows: with the last section stretched, Qt resizes it itself.
int son_gorunen(const QHeaderView& baslik) {
  for (int gorsel = baslik.count() - 1; gorsel >= 0; --gorsel) {
    const int bolum = baslik.logicalIndex(gorsel);
    if (!baslik.isSectionHidden(bolum)) return bolum;
  }
  return -1;
}

}  // namespace

ElleGenislikler::ElleGenislikler(QHeaderView& baslik, std::function<void()> sigdir)
    : QObject(&baslik), baslik_(baslik), gorunum_(baslik.viewport()), sigdir_(std::move(sigdir)) {
  gorunum_->installEventFilter(this);
  connect(&baslik_, &QHeaderView::sectionResized, this, [this](int bolum, int, int yeni) {
    // Only a resize during a left press counts as the user's; one made by uygula or by the layout
    // is ignored.
    if (uyguluyor_ || !basili_ || bolum < 0) return;
    if (baslik_.stretchLastSection() && bolum == son_gorunen(baslik_)) return;
    // Grown on demand, with 0 meaning not set by hand: dragging section 3 first gives three zeros
    // and its width.
    if (static_cast<int>(elle_.size()) <= bolum) elle_.resize(static_cast<std::size_t>(bolum) + 1, 0);
    elle_[static_cast<std::size_t>(bolum)] = yeni;
    suruklendi_ = true;
  });
  // Qt's own handler has sized the section to its contents by then; the fit undoes that.
  connect(&baslik_, &QHeaderView::sectionHandleDoubleClicked, this, [this] { sifirla(); });
}

int ElleGenislikler::genislik(int bolum) const {
  return bolum >= 0 && bolum < static_cast<int>(elle_.size()) ? elle_[static_cast<std::size_t>(bolum)] : 0;
}

bool ElleGenislikler::var_mi() const {
  return std::any_of(elle_.begin(), elle_.end(), [](int w) { return w > 0; });
}

// Cleared before the callback, so genislik already answers 0 while the fit runs.
void ElleGenislikler::sifirla() {
  elle_.clear();
  sigdir_();
}

void ElleGenislikler::uygula(const std::vector<Kolon>& kolonlar, const std::vector<int>& genislikler) {
  // resizeSection emits sectionResized before it returns; without the flag, a fit during a press
  // would be recorded as dragged widths.
  uyguluyor_ = true;
  for (std::size_t i = 0; i < kolonlar.size() && i < genislikler.size(); ++i) {
    if (baslik_.sectionSize(kolonlar[i].no) != genislikler[i]) baslik_.resizeSection(kolonlar[i].no, genislikler[i]);
  }
  uyguluyor_ = false;
}

bool ElleGenislikler::eventFilter(QObject* nesne, QEvent* olay) {
  if (nesne == gorunum_) {
    // A double-click's press is not a drag: the double-click resets instead.
    if (olay->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(olay)->button() == Qt::LeftButton) {
      basili_ = true;
      suruklendi_ = false;
    } else if (olay->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(olay)->button() == Qt::LeftButton) {
      basili_ = false;
      if (std::exchange(suruklendi_, false)) sigdir_();
    }
  }
  return QObject::eventFilter(nesne, olay);
}

}  // namespace norvasta::arayuz::kolon_sigdirma
