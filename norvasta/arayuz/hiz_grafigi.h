#pragma once
// The live speed chart under the application table: download and upload over the last samples,
// drawn by hand at every paint from the tokens and palette in force. UI thread only.

#include <array>
#include <vector>

#include <QColor>
#include <QFontMetrics>
#include <QPainterPath>
#include <QString>
#include <QWidget>

#include "norvasta/cekirdek/sayac.h"

namespace norvasta::arayuz::hiz_grafigi {

using HizCifti = cekirdek::sayac::HizCifti;  // (download, upload), bytes per second

struct Renkler {
  QColor indirme;
  QColor yukleme;
  QColor izgara;
};

// Where one legend starts (its swatch) and the text it shows.
struct AciklamaYeri {
  int x;
  QString metin;
};
// A legend's swatch length, and where its text starts after the swatch's start.
inline constexpr int ACIKLAMA_CIZGISI = 14;
inline constexpr int ACIKLAMA_METNE = 20;

// The series and grid colours of the token set in force, read at each call.
Renkler _renkler();

class HizGrafigi : public QWidget {
  Q_OBJECT

 public:
  explicit HizGrafigi(QWidget* ebeveyn = nullptr);

  // Oldest first; any length. Keeps this list alone and schedules one repaint.
  void veri_ayarla(std::vector<HizCifti> veri, QString baslik = QString());
  const std::vector<HizCifti>& veri() const { return veri_; }
  const QString& baslik() const { return baslik_; }

  // The polyline of one series in widget coordinates; empty below two values.
  static QPainterPath _cizgi_yolu(const std::vector<double>& degerler, int en, int boy, double tavan, int sol,
                                  int ust);
  // Fills the area under the polyline with a vertical gradient fixed to the plot area.
  static void _alan_doldur(QPainter& boyaci, const QPainterPath& yol, int en, int boy, int sol, int ust,
                           const QColor& renk);
  // The download and upload legends on one line of the plot's width: never overlapping, never
  // past its right edge. metinler: named, hizlar: the speeds alone, for a narrow plot.
  static std::array<AciklamaYeri, 2> _aciklama_yerleri(const QFontMetrics& olcu, const std::array<QString, 2>& metinler,
                                                       const std::array<QString, 2>& hizlar, int sol, int en);

 protected:
  void paintEvent(QPaintEvent* olay) override;

 private:
  std::vector<HizCifti> veri_;
  QString baslik_;
};

}  // namespace norvasta::arayuz::hiz_grafigi
