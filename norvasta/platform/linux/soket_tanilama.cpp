#include "norvasta/platform/linux/soket_tanilama.h"

#include <cerrno>

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <sys/socket.h>

namespace norvasta::platform::soket_tanilama {

DiagSonucu diag_dok(int fd, std::uint8_t aile, std::uint8_t protokol, std::uint32_t durumlar, std::uint16_t port,
                    std::uint32_t sira, std::span<char> tampon,
                    const std::function<void(std::span<const std::uint8_t>)>& her_biri) {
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
    ileti.bc[0] = {INET_DIAG_BC_S_EQ, sizeof ileti.bc, sizeof ileti.bc + 4};
    ileti.bc[1] = {0, 0, port};
    boy += sizeof ileti.bc_baslik + sizeof ileti.bc;
  }
  ileti.nlh.nlmsg_len = static_cast<std::uint32_t>(boy);
  sockaddr_nl cekirdek{};
  cekirdek.nl_family = AF_NETLINK;
  while (::sendto(fd, &ileti, boy, 0, reinterpret_cast<sockaddr*>(&cekirdek), sizeof cekirdek) < 0) {
    if (errno != EINTR) return {DiagSonucu::Durum::gonderilemedi, errno};
  }
  for (;;) {
    const ssize_t n = ::recv(fd, tampon.data(), tampon.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    // Nothing at all is no answer either: waiting on would never end.
    if (n <= 0) return {DiagSonucu::Durum::alinamadi, n < 0 ? errno : EIO};
    std::size_t kalan = static_cast<std::size_t>(n);
    for (auto* h = reinterpret_cast<nlmsghdr*>(tampon.data()); NLMSG_OK(h, kalan); h = NLMSG_NEXT(h, kalan)) {
      if (h->nlmsg_seq != sira) continue;
      if (h->nlmsg_type == NLMSG_DONE) return {};
      if (h->nlmsg_type == NLMSG_ERROR) {
        const int e = static_cast<const nlmsgerr*>(NLMSG_DATA(h))->error;
        if (e == 0) return {};
        return {DiagSonucu::Durum::reddedildi, -e};
      }
      if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY) continue;
      her_biri({static_cast<const std::uint8_t*>(NLMSG_DATA(h)), h->nlmsg_len - NLMSG_HDRLEN});
    }
  }
}

}  // namespace norvasta::platform::soket_tanilama
