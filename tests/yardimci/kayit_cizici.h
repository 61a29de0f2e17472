#pragma once
// Test support: a paint device that records what is drawn on it (lines, paths, texts, with the
// pen and brush in force), so a test can check a hand-drawn widget's geometry exactly.

#include <vector>

#include <QBrush>
#include <QLineF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QString>
#include <QTransform>

namespace norvasta::test {

struct Cizim {
  enum class Tur { cizgi, yol, metin } tur = Tur::cizgi;
  QLineF cizgi;
  QPainterPath yol;
  QPointF konum;  // text baseline start
  QString metin;
  QPen kalem;
  QBrush firca;
  bool yumusatma = false;
};

class KayitCizici : public QPaintDevice {
 public:
  KayitCizici(int en, int boy);
  ~KayitCizici() override;
  QPaintEngine* paintEngine() const override;
  std::vector<Cizim> cizimler;

 protected:
  int metric(PaintDeviceMetric m) const override;

 private:
  int en_, boy_;
  QPaintEngine* motor_;
};

}  // namespace norvasta::test
