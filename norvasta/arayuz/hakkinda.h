#pragma once
// The about dialog: name, version, description, the privacy sentence, the support mail link,
// the privacy and licence links and a button that opens the log folder. Every link goes to the
// address opener; the dialog keeps no state and writes nothing. UI thread only.

#include <array>
#include <string_view>
#include <utility>

#include <QDialog>

#include "norvasta/kimlik.h"

class QPushButton;

namespace norvasta::arayuz::hakkinda {

// The support address of the mail link, set when the program is configured.
using norvasta::DESTEK_EPOSTA;

// (text key, address key) of the links, in display order.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 2> BAGLANTILAR{{
    {"hakkinda.gizlilik", "hakkinda.gizlilik_adres"},
    {"hakkinda.lisanslar", "hakkinda.lisanslar_adres"},
}};

class HakkindaPenceresi : public QDialog {
  Q_OBJECT

 public:
  explicit HakkindaPenceresi(QWidget* ebeveyn = nullptr);

  QPushButton* log_dugmesi;

 private:
  // Opens the data folder, which holds the log, in the file manager; when that cannot start,
  // the desktop's handler for that one local folder.
  void _logu_ac();
};

}  // namespace norvasta::arayuz::hakkinda
