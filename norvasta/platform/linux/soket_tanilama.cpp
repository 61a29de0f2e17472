/*
 * Builds netlink questions about the kernel's sockets, sends them and hands each answer's body to
 * the caller's callback. diag_dok asks for a whole table and diag_bul for one flow; both go
 * through sor, which sends once and reads until the end or the single answer. diag_bul_toplu sends
 * many single questions together and runs its own read loop, since it must count answers and match
 * each to its flow. Sequence numbers tie answers to questions throughout, so a caller reusing a
 * descriptor must not repeat numbers whose answers may still arrive.
 */
#include "norvasta/platform/linux/soket_tanilama.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <sys/socket.h>

namespace norvasta::platform::soket_tanilama {

namespace {

// Sends one request and reads its answers up to a dump's end, or its single answer.
DiagSonucu sor(int fd, const void* ileti, std::size_t boy, bool dokum, std::uint32_t sira, std::span<char> tampon,
               const std::function<void(std::span<const std::uint8_t>)>& her_biri) {
  sockaddr_nl cekirdek{};
  cekirdek.nl_family = AF_NETLINK;
  while (::sendto(fd, ileti, boy, 0, reinterpret_cast<sockaddr*>(&cekirdek), sizeof cekirdek) < 0) {
    if (errno != EINTR) return {DiagSonucu::Durum::gonderilemedi, errno};
  }
  for (;;) {
    // Each recv takes one datagram, which may hold several messages; tampon must be large enough
    // for a whole one, as the part that does not fit is lost.
    const ssize_t n = ::recv(fd, tampon.data(), tampon.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    // Nothing at all is no answer either: waiting on would never end.
    if (n <= 0) return {DiagSonucu::Durum::alinamadi, n < 0 ? errno : EIO};
    std::size_t kalan = static_cast<std::size_t>(n);
    for (auto* h = reinterpret_cast<nlmsghdr*>(tampon.data()); NLMSG_OK(h, kalan); h = NLMSG_NEXT(h, kalan)) {
      if (h->nlmsg_seq != sira) continue;
      if (h->nlmsg_type == NLMSG_DONE) return {};
      if (h->nlmsg_type == NLMSG_ERROR) {
        // The kernel sends the error as a negative errno, so -2 is reported as 2 (ENOENT); zero is
        // a plain acknowledgement and ends the question well.
        const int e = static_cast<const nlmsgerr*>(NLMSG_DATA(h))->error;
        if (e == 0) return {};
        return {DiagSonucu::Durum::reddedildi, -e};
      }
      if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY) continue;
      // The body points into tampon, which the next recv overwrites: the callback must copy
      // whatever it wants to keep.
      her_biri({static_cast<const std::uint8_t*>(NLMSG_DATA(h)), h->nlmsg_len - NLMSG_HDRLEN});
      if (!dokum) return {};
    }
  }
}

}  // namespace

DiagSonucu diag_dok(int fd, std::uint8_t aile, std::uint8_t protokol, std::uint32_t durumlar, std::uint16_t port,
                    std::uint32_t sira, std::span<char> tampon,
                    const std::function<void(std::span<const std::uint8_t>)>& her_biri) {
  // The members lie back to back as they are sent, with the filter last, so a dump without one
  // simply sends fewer bytes: 72 instead of 84.
  struct {
    nlmsghdr nlh;
    inet_diag_req_v2 istek;
    nlattr bc_baslik;
    inet_diag_bc_op bc[2];
  } ileti{};
  ileti.nlh.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  ileti.nlh.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  ileti.nlh.nlmsg_seq = sira;
  ileti.istek.sdiag_family = aile;
  ileti.istek.sdiag_protocol = protokol;
  ileti.istek.idiag_states = durumlar;
  std::size_t boy = NLMSG_LENGTH(sizeof ileti.istek);
  if (port != 0) {
    // "local port == port": on a match the program runs to its end (accept), else jumps past it.
    ileti.bc_baslik.nla_type = INET_DIAG_REQ_BYTECODE;
    ileti.bc_baslik.nla_len = static_cast<std::uint16_t>(sizeof ileti.bc_baslik + sizeof ileti.bc);
    // Jumps are byte offsets from this op. A match goes 8 on, exactly the end of the two 4-byte
    // ops; a mismatch goes 12, 4 beyond the end, which means reject. The second op is never run:
    // it only carries the port, in host byte order.
    ileti.bc[0] = {INET_DIAG_BC_S_EQ, sizeof ileti.bc, sizeof ileti.bc + 4};
    ileti.bc[1] = {0, 0, port};
    boy += sizeof ileti.bc_baslik + sizeof ileti.bc;
  }
  ileti.nlh.nlmsg_len = static_cast<std::uint32_t>(boy);
  return sor(fd, &ileti, boy, true, sira, tampon, her_biri);
}

namespace {

struct BulIstegi {
  nlmsghdr nlh;
  inet_diag_req_v2 istek;
};

// The question for one flow's socket: no dump, the kernel's look-up of this one socket.
BulIstegi bul_istegi(const paket_surucusu::AkisUclari& uclar, std::uint32_t sira) {
  BulIstegi ileti{};
  ileti.nlh.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  ileti.nlh.nlmsg_flags = NLM_F_REQUEST;
  ileti.nlh.nlmsg_seq = sira;
  ileti.nlh.nlmsg_len = NLMSG_LENGTH(sizeof ileti.istek);
  ileti.istek.sdiag_family = uclar.ipv6 ? AF_INET6 : AF_INET;
  ileti.istek.sdiag_protocol = uclar.protokol;
  ileti.istek.idiag_states = 0xFFFFFFFF;
  // IPv4 fills just the first 4 of the 16 address bytes; the rest stay zero from the
  // initialisation.
  const std::size_t boy = uclar.ipv6 ? 16 : 4;
  // TCP takes "src" as the socket's own end; UDP takes it as the packet's source, the far end.
  const bool yerel_kaynak = uclar.protokol == IPPROTO_TCP;
  const auto& kaynak = yerel_kaynak ? uclar.yerel : uclar.uzak;
  const auto& hedef = yerel_kaynak ? uclar.uzak : uclar.yerel;
  std::memcpy(ileti.istek.id.idiag_src, kaynak.data(), boy);
  std::memcpy(ileti.istek.id.idiag_dst, hedef.data(), boy);
  ileti.istek.id.idiag_sport = htons(yerel_kaynak ? uclar.yerel_port : uclar.uzak_port);
  ileti.istek.id.idiag_dport = htons(yerel_kaynak ? uclar.uzak_port : uclar.yerel_port);
  // The no-cookie value in both halves makes the kernel match on the addresses and ports alone, as
  // no cookie of the socket is known here.
  ileti.istek.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  ileti.istek.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  return ileti;
}

}  // namespace

DiagSonucu diag_bul(int fd, const paket_surucusu::AkisUclari& uclar, std::uint32_t sira, std::span<char> tampon,
                    const std::function<void(std::span<const std::uint8_t>)>& her_biri) {
  const BulIstegi ileti = bul_istegi(uclar, sira);
  return sor(fd, &ileti, ileti.nlh.nlmsg_len, false, sira, tampon, her_biri);
}

DiagSonucu diag_bul_toplu(int fd, std::span<const paket_surucusu::AkisUclari> uclar, std::uint32_t sira,
                          std::span<char> tampon,
                          const std::function<void(std::size_t, std::span<const std::uint8_t>)>& her_biri) {
  if (uclar.empty()) return {};
  std::vector<BulIstegi> iletiler;
  iletiler.reserve(uclar.size());
  for (std::size_t i = 0; i < uclar.size(); ++i) {
    // Flow i gets number sira + i, so the answer's number alone gives back its index.
    iletiler.push_back(bul_istegi(uclar[i], sira + static_cast<std::uint32_t>(i)));
  }
  sockaddr_nl cekirdek{};
  cekirdek.nl_family = AF_NETLINK;
  // The kernel steps from message to message by aligned length; without padding between them, the
  // array's elements sit exactly where it looks.
  static_assert(sizeof(BulIstegi) == NLMSG_ALIGN(sizeof(BulIstegi)));
  while (::sendto(fd, iletiler.data(), iletiler.size() * sizeof(BulIstegi), 0, reinterpret_cast<sockaddr*>(&cekirdek),
                  sizeof cekirdek) < 0) {
    if (errno != EINTR) return {DiagSonucu::Durum::gonderilemedi, errno};
  }
  // Each question has one answer, its socket's or an error (ENOENT: no socket), in their order.
  std::size_t kalan_yanit = uclar.size();
  // A refusal is kept, not returned at once: the other flows still get their answers, and none is
  // left on the descriptor for the next question.
  DiagSonucu ilk_hata;
  while (kalan_yanit > 0) {
    const ssize_t n = ::recv(fd, tampon.data(), tampon.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {DiagSonucu::Durum::alinamadi, n < 0 ? errno : EIO};
    std::size_t kalan = static_cast<std::size_t>(n);
    for (auto* h = reinterpret_cast<nlmsghdr*>(tampon.data()); NLMSG_OK(h, kalan); h = NLMSG_NEXT(h, kalan)) {
      // With sira 100 and three flows, number 101 is flow 1, while 99 and 103 belong to other
      // questions and are not counted.
      const std::uint32_t i = h->nlmsg_seq - sira;
      if (h->nlmsg_seq < sira || i >= uclar.size()) continue;  // a late answer to an earlier question
      if (h->nlmsg_type == NLMSG_ERROR) {
        // An error uses up its question's answer too, ENOENT included; otherwise the loop would
        // wait for a reply that never comes.
        --kalan_yanit;
        const int e = static_cast<const nlmsgerr*>(NLMSG_DATA(h))->error;
        if (e != 0 && e != -ENOENT && ilk_hata.durum == DiagSonucu::Durum::tamam) {
          ilk_hata = {DiagSonucu::Durum::reddedildi, -e};
        }
        continue;
      }
      if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY) continue;
      --kalan_yanit;
      her_biri(i, {static_cast<const std::uint8_t*>(NLMSG_DATA(h)), h->nlmsg_len - NLMSG_HDRLEN});
    }
  }
  return ilk_hata;
}

}  // namespace norvasta::platform::soket_tanilama
