#pragma once
// How the activity page's tables fit their columns to their width. One design for both:
//
// - A figure, a state word or a protocol column is as wide as its widest text in sight (in the
//   language and unit in force) and its title with the sort arrow where it stands: never cut, and
//   an empty column is as wide as its title.
// - One column per table (the name, the remote address) loses its texts' middle instead. It has a
//   floor (what shows a text of common length, or its longest text when shorter, and its title)
//   and takes whatever room the others leave; a shown path column shares that room with it.
// - A column the user drags by its header keeps that width; the others fit around it. A
//   double-click on a header's edge, or the header menu's reset, gives every column back to the
//   fit.
// - Only where the view is narrower than all the columns' floors does a horizontal scroll bar
//   show: the columns keep their floors and scroll.
// - Nothing depends on what came before but the user's widths: a splitter drag, a resize, a unit
//   or language change and a sort each fit afresh, as a new window of that size would.
//
// UI thread only.

#include <functional>
#include <vector>

#include <QObject>

class QHeaderView;

namespace norvasta::arayuz::kolon_sigdirma {

struct Kolon {
  int no;         // logical section
  int genislik;   // a fixed column's width: its texts' and title's need, or the user's width
  bool kalan;     // takes the room left (genislik is then its floor)
};

// The widths, in the order given: fixed columns their width; the others their floor and an equal
// share of what the view's width alan leaves beyond all of them.
std::vector<int> dagit(const std::vector<Kolon>& kolonlar, int alan);

// Watches a header for the user's own drags of a section's edge (a press on the header, not a
// resize its view makes while some other button is held, as a splitter drag does) and keeps the
// width dragged to. sigdir is called once a drag ends and after a reset.
class ElleGenislikler final : public QObject {
 public:
  ElleGenislikler(QHeaderView& baslik, std::function<void()> sigdir);

  // The user's width of a section, 0 when the fit sets it.
  int genislik(int bolum) const;
  bool var_mi() const;
  // Forgets every user width and fits.
  void sifirla();
  // Sets the sections' widths as the fit's own (not the user's).
  void uygula(const std::vector<Kolon>& kolonlar, const std::vector<int>& genislikler);

 protected:
  bool eventFilter(QObject* nesne, QEvent* olay) override;

 private:
  QHeaderView& baslik_;
  // Kept apart from the header: the viewport still sends events while the header is torn down,
  // when the header may no longer be asked for it.
  QObject* gorunum_;
  std::function<void()> sigdir_;
  std::vector<int> elle_;
  bool basili_ = false;     // the left button went down on the header
  bool suruklendi_ = false;  // and a section's width followed it
  bool uyguluyor_ = false;
};

}  // namespace norvasta::arayuz::kolon_sigdirma
