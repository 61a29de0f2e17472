#include "tests/yardimci/kayit_cizici.h"

#include <QPaintEngineState>
#include <QTextItem>

namespace norvasta::test {

namespace {

class KayitMotoru : public QPaintEngine {
 public:
  explicit KayitMotoru(std::vector<Cizim>& hedef) : QPaintEngine(QPaintEngine::AllFeatures), hedef_(hedef) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  Type type() const override { return QPaintEngine::User; }
  void updateState(const QPaintEngineState& s) override {
    if (s.state() & DirtyPen) kalem_ = s.pen();
    if (s.state() & DirtyBrush) firca_ = s.brush();
    if (s.state() & DirtyTransform) donusum_ = s.transform();
    if (s.state() & DirtyHints) yumusatma_ = s.renderHints().testFlag(QPainter::Antialiasing);
  }
  void drawLines(const QLineF* cizgiler, int n) override {
    for (int i = 0; i < n; ++i) cizgi(donusum_.map(cizgiler[i]));
  }
  void drawLines(const QLine* cizgiler, int n) override {
    for (int i = 0; i < n; ++i) cizgi(donusum_.map(QLineF(cizgiler[i])));
  }
  void drawPath(const QPainterPath& yol) override {
    if (yol.isEmpty()) return;  // paints no pixel
    Cizim c;
    c.tur = Cizim::Tur::yol;
    c.yol = donusum_.map(yol);
    ekle(std::move(c));
  }
  void drawPolygon(const QPointF* noktalar, int n, PolygonDrawMode) override {
    QPainterPath yol;
    yol.addPolygon(QPolygonF(QList<QPointF>(noktalar, noktalar + n)));
    drawPath(yol);
  }
  void drawTextItem(const QPointF& p, const QTextItem& oge) override {
    Cizim c;
    c.tur = Cizim::Tur::metin;
    c.konum = donusum_.map(p);
    c.metin = oge.text();
    ekle(std::move(c));
  }
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}

 private:
  void cizgi(const QLineF& l) {
    Cizim c;
    c.tur = Cizim::Tur::cizgi;
    c.cizgi = l;
    ekle(std::move(c));
  }
  void ekle(Cizim c) {
    c.kalem = kalem_;
    c.firca = firca_;
    c.yumusatma = yumusatma_;
    hedef_.push_back(std::move(c));
  }
  std::vector<Cizim>& hedef_;
  QPen kalem_;
  QBrush firca_;
  QTransform donusum_;
  bool yumusatma_ = false;
};

}  // namespace

KayitCizici::KayitCizici(int en, int boy) : en_(en), boy_(boy), motor_(new KayitMotoru(cizimler)) {}
KayitCizici::~KayitCizici() { delete motor_; }
QPaintEngine* KayitCizici::paintEngine() const { return motor_; }

int KayitCizici::metric(PaintDeviceMetric m) const {
  switch (m) {
    case PdmWidth: return en_;
    case PdmHeight: return boy_;
    case PdmWidthMM: return en_ * 254 / 960;
    case PdmHeightMM: return boy_ * 254 / 960;
    case PdmNumColors: return 0;
    case PdmDepth: return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return 96;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
    default: return 0;
  }
}

}  // namespace norvasta::test
