#include "norvasta/platform/linux/nfq/nfq_surec_olaylari.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/cn_proc.h>
#include <linux/connector.h>
#include <linux/netlink.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include "norvasta/platform/linux/nfq/nfq_ic.h"

namespace norvasta::platform::nfq {
namespace {

constexpr std::size_t TAMPON = 64 * 1024;

// The network namespace the process started in, held from its start: a thread may since have
// moved to another one.
const int BASLANGIC_AG_ALANI = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);


// Where a process event's fields are in its message: the netlink header, the connector's, then
// the event (what, cpu, a time stamp, then its data).
constexpr std::uint32_t OLAY = NLMSG_HDRLEN + sizeof(cn_msg);
constexpr std::uint32_t CATAL_COCUK_PID = OLAY + offsetof(proc_event, event_data.fork.child_pid);
constexpr std::uint32_t CATAL_COCUK_TGID = OLAY + offsetof(proc_event, event_data.fork.child_tgid);
constexpr std::uint32_t BITEN_PID = OLAY + offsetof(proc_event, event_data.exit.process_pid);
constexpr std::uint32_t BITEN_TGID = OLAY + offsetof(proc_event, event_data.exit.process_tgid);

// The kernel leaves out every event but a process's fork, program and end (a busy machine's
// threads start and end by the hundred a second, and each would wake the reader). The filter
// reads words in network order; the fields are in the machine's.
void suz(int fd) noexcept {
  const auto k = [](std::uint32_t v) { return ntohl(v); };
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, OLAY),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, k(proc_event::PROC_EVENT_FORK), 3, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, k(proc_event::PROC_EVENT_EXEC), 10, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, k(proc_event::PROC_EVENT_EXIT), 5, 0),
      BPF_STMT(BPF_RET | BPF_K, 0),
      // A fork: only one that makes a process, not a thread.
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, CATAL_COCUK_TGID),
      BPF_STMT(BPF_MISC | BPF_TAX, 0),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, CATAL_COCUK_PID),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_X, 0, 4, 5),
      // An end: only a process's own.
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, BITEN_TGID),
      BPF_STMT(BPF_MISC | BPF_TAX, 0),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, BITEN_PID),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_X, 0, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, 0xFFFFFFFF),
      BPF_STMT(BPF_RET | BPF_K, 0),
  };
  const sock_fprog fprog{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
  // Without it the reader leaves them out itself.
  ::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &fprog, sizeof fprog);
}

// A connector socket listening to process events, or the error number.
int dinleyen_ac(int& hata) {
  const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_CONNECTOR);
  if (fd < 0) {
    hata = errno;
    return -1;
  }
  sockaddr_nl yer{};
  yer.nl_family = AF_NETLINK;
  yer.nl_groups = CN_IDX_PROC;
  // A header, the connector's message and the operation, one after the other.
  alignas(nlmsghdr) char istek[NLMSG_LENGTH(sizeof(cn_msg) + sizeof(proc_cn_mcast_op))] = {};
  auto* nlh = reinterpret_cast<nlmsghdr*>(istek);
  nlh->nlmsg_len = sizeof istek;
  nlh->nlmsg_type = NLMSG_DONE;
  auto* cn = static_cast<cn_msg*>(NLMSG_DATA(nlh));
  cn->id.idx = CN_IDX_PROC;
  cn->id.val = CN_VAL_PROC;
  cn->len = sizeof(proc_cn_mcast_op);
  const proc_cn_mcast_op islem = PROC_CN_MCAST_LISTEN;
  std::memcpy(reinterpret_cast<char*>(cn) + sizeof(cn_msg), &islem, sizeof islem);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&yer), sizeof yer) != 0 || ::send(fd, &istek, sizeof istek, 0) < 0) {
    hata = errno;
    ::close(fd);
    return -1;
  }
  // A burst of forks on a busy machine comes while a verdict is being given.
  nfq::ic::alma_tamponu_ayarla(fd, 4 << 20);
  suz(fd);
  return fd;
}

}  // namespace

SurecOlaylari::SurecOlaylari() : tampon_(TAMPON) {
  int hata = 0;
  fd_ = dinleyen_ac(hata);
  if (fd_ < 0 && hata == ECONNREFUSED && BASLANGIC_AG_ALANI >= 0) {
    // The kernel's connector answers in the first network namespace only, while processes are
    // the machine's: a thread of another namespace listens from the one the process started in
    // (a thread of its own, so the caller's namespace stays as it is).
    std::thread([&] {
      if (::setns(BASLANGIC_AG_ALANI, CLONE_NEWNET) != 0) {
        hata = errno;
      } else {
        fd_ = dinleyen_ac(hata);
      }
    }).join();
  }
  if (fd_ < 0) ic::sistem_hatasi("The process events could not be listened to", hata);
}

SurecOlaylari::~SurecOlaylari() {
  if (fd_ >= 0) ::close(fd_);
}

bool SurecOlaylari::oku(const std::function<void(const SurecOlayi&)>& her_biri) {
  bool tam = true;
  for (;;) {
    const ssize_t n = ::recv(fd_, tampon_.data(), tampon_.size(), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == ENOBUFS) {
        tam = false;
        continue;
      }
      return tam;  // EAGAIN: all read
    }
    std::size_t kalan = static_cast<std::size_t>(n);
    for (auto* h = reinterpret_cast<nlmsghdr*>(tampon_.data()); NLMSG_OK(h, kalan); h = NLMSG_NEXT(h, kalan)) {
      if (h->nlmsg_len < NLMSG_LENGTH(sizeof(cn_msg) + sizeof(proc_event))) continue;
      proc_event o;
      std::memcpy(&o, static_cast<const char*>(NLMSG_DATA(h)) + sizeof(cn_msg), sizeof o);
      SurecOlayi s;
      switch (o.what) {
        case proc_event::PROC_EVENT_FORK:
          if (o.event_data.fork.child_pid != o.event_data.fork.child_tgid) continue;  // a thread
          s = {SurecOlayi::Tur::catal, static_cast<std::uint32_t>(o.event_data.fork.child_tgid),
               static_cast<std::uint32_t>(o.event_data.fork.parent_tgid)};
          break;
        case proc_event::PROC_EVENT_EXEC:
          s = {SurecOlayi::Tur::calistirdi, static_cast<std::uint32_t>(o.event_data.exec.process_tgid), 0};
          break;
        case proc_event::PROC_EVENT_EXIT:
          if (o.event_data.exit.process_pid != o.event_data.exit.process_tgid) continue;
          s = {SurecOlayi::Tur::bitti, static_cast<std::uint32_t>(o.event_data.exit.process_tgid), 0};
          break;
        default:
          continue;
      }
      her_biri(s);
    }
  }
}

}  // namespace norvasta::platform::nfq
