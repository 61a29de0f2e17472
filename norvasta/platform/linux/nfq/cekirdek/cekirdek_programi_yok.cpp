// The kernel programs where the build had no tools or kernel types for them: never in use.
#include <cerrno>

#include "norvasta/platform/linux/nfq/cekirdek/cekirdek_programi.h"

namespace norvasta::platform::nfq::cekirdek_programi {

// Empty is also the answer for a path that is not there, so callers cannot tell the two cases
// apart.
std::optional<Program> program(const std::string&) { return std::nullopt; }
std::optional<Yer> yer(const std::string&) { return std::nullopt; }

// Every construction throws, so no object exists and the members below are there only to satisfy
// the linker.
CekirdekProgrami::CekirdekProgrami(const std::filesystem::path&) {
  throw paket_surucusu::PaketSurucusuHatasi("The kernel programs could not be used: not built", ENOTSUP);
}
CekirdekProgrami::~CekirdekProgrami() = default;
void CekirdekProgrami::durumlari_ayarla(std::uint32_t, const std::map<Program, std::uint32_t>&) {}
void CekirdekProgrami::yerleri_ayarla(const std::map<Yer, std::uint32_t>&, const std::map<std::uint32_t, std::uint32_t>&) {}
void CekirdekProgrami::oku(std::vector<Sayim>&, std::uint64_t) {}
void CekirdekProgrami::okunacak(std::uint64_t) {}
std::map<std::uint64_t, std::size_t> CekirdekProgrami::kayitlar() const { return {}; }
std::uint64_t ag_cerezi() { return 0; }
void CekirdekProgrami::yeniden_isaretle() {}
void CekirdekProgrami::devral(std::uint32_t) {}
std::shared_ptr<void> CekirdekProgrami::ag_alanina_bagla() { return nullptr; }

// Returns null without trying the constructor, so callers get the fallback signal and no
// exception.
std::shared_ptr<CekirdekProgrami> ortak() { return nullptr; }
int baska_baglari_kopar() { return 0; }
// Set even before the first ortak(), with the same text and code as the constructor's exception;
// change both together.
std::optional<Neden> neden() { return Neden{"The kernel programs could not be used: not built", ENOTSUP}; }
// Ignored both ways: even false cannot turn the programs on here.
void kapali_zorla(bool) {}
void cgroup_ayarla(const std::filesystem::path&) {}
std::filesystem::path cgroup2_koku() { return {}; }

}  // namespace norvasta::platform::nfq::cekirdek_programi
