#include "norvasta/main_arayuz.h"

#include <QCoreApplication>

namespace norvasta::main::arayuz {

// A build without widgets has no windows to keep the loop alive for.
std::unique_ptr<QCoreApplication> uygulama_olustur(int& argc, char** argv) {
  return std::make_unique<QCoreApplication>(argc, argv);
}

bool kutu_goster(const QString&, const QString&) { return false; }

}  // namespace norvasta::main::arayuz
