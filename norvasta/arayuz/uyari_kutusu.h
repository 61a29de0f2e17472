#pragma once
// The warning box of a failed command: the program's name as its title, the text as plain
// text (it carries outside text: names, paths, tool output), one OK button. Modal; UI thread.

class QString;
class QWidget;

namespace norvasta::arayuz::uyari_kutusu {

void goster(QWidget* ebeveyn, const QString& metin);

}  // namespace norvasta::arayuz::uyari_kutusu
