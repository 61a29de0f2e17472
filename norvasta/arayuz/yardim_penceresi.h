#pragma once
// The offline help: a topic list beside the page of the selected topic. Pages are Markdown
// files beside the executable, one folder per language, English the fallback; they are read
// afresh whenever their topic becomes current and rendered as text only (no HTML, no images,
// nothing loaded from anywhere). Links between topics stay in the window; every other link
// goes to the address opener. Modeless. UI thread only.

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include <QDialog>
#include <QString>
#include <QTextBrowser>
#include <QUrl>

class QKeyEvent;
class QListWidget;

namespace norvasta::arayuz::yardim_penceresi {

// The folder of the help pages: "norvasta/yardim" beside the running executable, fixed at the
// first call, unless a test has set another.
std::filesystem::path KLASOR();
// A test seam: another folder, or std::nullopt for the default again.
void klasor_ayarla(std::optional<std::filesystem::path> klasor);

// The language whose page stands in for a missing one.
inline constexpr std::string_view YEDEK_DIL = "en";

// (topic file name, title key) in list order; row 0 is also the topic of every unknown name.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 6> KONULAR{{
    {"baslarken", "yardim.baslarken"},
    {"limit-ve-engel", "yardim.limit"},
    {"kurallar-ve-profiller", "yardim.kurallar"},
    {"kisayollar", "yardim.kisayollar"},
    {"gizlilik", "yardim.gizlilik"},
    {"sorun-giderme", "yardim.sorun"},
}};

// The page file of a topic in the active language, else in YEDEK_DIL; only a regular file
// counts. std::nullopt when neither exists.
std::optional<std::filesystem::path> konu_dosyasi(std::string_view ad);

// The page's Markdown text; the text of "yardim.bulunamadi" when there is no page, it cannot be
// opened or read, or its bytes are not valid UTF-8.
QString konu_metni(std::string_view ad);

// The page view: it loads no resource, and a page reaches it with every image already replaced
// by its alternative text, so a reference in a page reads nothing from disk or network.
class _Metin : public QTextBrowser {
  Q_OBJECT

 public:
  using QTextBrowser::QTextBrowser;
  QVariant loadResource(int tur, const QUrl& ad) override;

  // Shows Markdown text (GitHub dialect, HTML as plain text) from the top.
  void sayfa_goster(const QString& markdown);
};

class YardimPenceresi : public QDialog {
  Q_OBJECT

 public:
  // Builds the window on topic konu (row 0 when the table lacks it); does not show it.
  explicit YardimPenceresi(QWidget* ebeveyn = nullptr, std::string_view konu = "baslarken");

  // Selects the topic named ad exactly (row 0 for an unknown name); the current topic again
  // changes nothing, not even the scroll position.
  void konuya_git(std::string_view ad);

  QListWidget* konular;
  _Metin* metin;

 protected:
  void keyPressEvent(QKeyEvent* olay) override;

 private:
  void _konu_degisti(int satir);
  void _bag_tiklandi(const QUrl& adres);
};

}  // namespace norvasta::arayuz::yardim_penceresi
