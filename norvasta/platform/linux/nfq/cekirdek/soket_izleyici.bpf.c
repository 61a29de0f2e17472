// Kernel programs of the Linux packet backend, attached to a cgroup v2 tree: each socket's
// program (the holder's executable), its mark, its byte counts both ways, and the refusals of a
// blocked program. See ../KURALLAR.md.
#include "vmlinux.h"

#include <bpf/bpf_core_read.h>
#include <bpf/bpf_endian.h>
#include <bpf/bpf_helpers.h>
#include <bpf/bpf_tracing.h>

#include "soket_ortak.h"

#define AF_INET 2
#define AF_INET6 10
#define IPPROTO_TCP 6
#define IPPROTO_UDP 17
#define SOL_SOCKET 1
#define SO_MARK 36

char LICENSE[] SEC("license") = "GPL";

// Programs' states, filled by the backend from the rules.
struct {
  __uint(type, BPF_MAP_TYPE_HASH);
  __uint(max_entries, 4096);
  __type(key, struct ns_program);
  __type(value, __u32);
} durumlar SEC(".maps");

// Each socket's holder; an accepted connection starts with its listener's.
struct {
  __uint(type, BPF_MAP_TYPE_SK_STORAGE);
  __uint(map_flags, BPF_F_NO_PREALLOC | BPF_F_CLONE);
  __type(key, int);
  __type(value, struct ns_soket);
} soketler SEC(".maps");

// Counts of the live sockets, read by the backend every tick.
struct {
  __uint(type, BPF_MAP_TYPE_HASH);
  __uint(max_entries, 65536);
  __type(key, __u64);
  __type(value, struct ns_sayac);
} sayaclar SEC(".maps");

static __always_inline void program_oku(struct ns_program *p) {
  struct task_struct *t = (struct task_struct *)bpf_get_current_task();
  struct file *f = BPF_CORE_READ(t, mm, exe_file);
  if (!f) {
    p->aygit = 0;
    p->dugum = 0;
    return;
  }
  p->dugum = BPF_CORE_READ(f, f_inode, i_ino);
  p->aygit = BPF_CORE_READ(f, f_inode, i_sb, s_dev);
}

static __always_inline __u32 durum(const struct ns_program *p) {
  __u32 *d = bpf_map_lookup_elem(&durumlar, p);
  return d ? *d : 0;
}

static __always_inline __u32 engel_biti(const struct ns_soket *s) {
  return s->acan ? NS_DURUM_ENGEL_GIDEN : NS_DURUM_ENGEL_GELEN;
}

SEC("cgroup/sock_create")
int soket_acildi(struct bpf_sock *sk) {
  if (sk->protocol != IPPROTO_TCP && sk->protocol != IPPROTO_UDP) return 1;
  struct ns_soket *s = bpf_sk_storage_get(&soketler, sk, 0, BPF_SK_STORAGE_GET_F_CREATE);
  if (!s) return 1;
  program_oku(&s->program);
  s->tgid = bpf_get_current_pid_tgid() >> 32;
  const __u32 d = durum(&s->program);
  if (d & NS_DURUM_SINIRLI) sk->mark |= NS_ISARET_SINIRLI;
  return 1;
}

// A connect or an addressed send: the socket opens a connection; refused for a blocked program.
static __always_inline int acilis(struct bpf_sock_addr *ctx) {
  struct bpf_sock *sk = ctx->sk;
  if (!sk) return 1;
  struct ns_soket *s = bpf_sk_storage_get(&soketler, sk, 0, BPF_SK_STORAGE_GET_F_CREATE);
  struct ns_program p;
  program_oku(&p);
  if (s) {
    s->program = p;
    s->tgid = bpf_get_current_pid_tgid() >> 32;
    s->acan = 1;
  }
  return (durum(&p) & NS_DURUM_ENGEL_GIDEN) ? 0 : 1;
}

SEC("cgroup/connect4")
int baglan4(struct bpf_sock_addr *ctx) { return acilis(ctx); }
SEC("cgroup/connect6")
int baglan6(struct bpf_sock_addr *ctx) { return acilis(ctx); }
SEC("cgroup/sendmsg4")
int gonder4(struct bpf_sock_addr *ctx) { return acilis(ctx); }
SEC("cgroup/sendmsg6")
int gonder6(struct bpf_sock_addr *ctx) { return acilis(ctx); }

static __always_inline void uclar(struct bpf_sock *sk, struct ns_sayac *c) {
  c->protokol = sk->protocol;
  c->yerel_port = sk->src_port;
  c->uzak_port = bpf_ntohs(sk->dst_port);
  if (sk->family == AF_INET) {
    c->aile = 4;
    __builtin_memcpy(c->yerel, &sk->src_ip4, 4);
    __builtin_memcpy(c->uzak, &sk->dst_ip4, 4);
  } else {
    c->aile = 6;
    __u32 a[4] = {sk->src_ip6[0], sk->src_ip6[1], sk->src_ip6[2], sk->src_ip6[3]};
    __u32 b[4] = {sk->dst_ip6[0], sk->dst_ip6[1], sk->dst_ip6[2], sk->dst_ip6[3]};
    __builtin_memcpy(c->yerel, a, 16);
    __builtin_memcpy(c->uzak, b, 16);
  }
}

// Counts the packet to its socket (IP length), and drops it when the socket's holder is blocked
// in the direction the socket was opened.
static __always_inline int paket(struct __sk_buff *skb, int giden) {
  struct bpf_sock *sk = skb->sk;
  if (!sk) return 1;
  sk = bpf_sk_fullsock(sk);
  if (!sk) return 1;
  if (sk->protocol != IPPROTO_TCP && sk->protocol != IPPROTO_UDP) return 1;
  struct ns_soket *s = bpf_sk_storage_get(&soketler, sk, 0, 0);
  if (s && (durum(&s->program) & engel_biti(s))) return 0;
  __u64 cerez = bpf_get_socket_cookie(skb);
  struct ns_sayac *c = bpf_map_lookup_elem(&sayaclar, &cerez);
  if (!c) {
    struct ns_sayac yeni = {};
    yeni.cerez = cerez;
    if (s) {
      yeni.program = s->program;
      yeni.tgid = s->tgid;
      yeni.kapandi = s->kapandi;
    }
    bpf_map_update_elem(&sayaclar, &cerez, &yeni, BPF_NOEXIST);
    c = bpf_map_lookup_elem(&sayaclar, &cerez);
    if (!c) return 1;
  }
  // The ends are known once the socket is connected (a UDP socket's may change with each send).
  uclar(sk, c);
  if (s && (c->program.dugum != s->program.dugum || c->program.aygit != s->program.aygit || c->tgid != s->tgid)) {
    c->program = s->program;
    c->tgid = s->tgid;
  }
  // A limited socket's packets went through the engine's queue, which counted them there.
  const int sinirli = (sk->mark & NS_ISARET_SINIRLI) != 0;
  if (giden && sinirli)
    __sync_fetch_and_add(&c->giden_sinirli, skb->len);
  else if (giden)
    __sync_fetch_and_add(&c->giden_bayt, skb->len);
  else if (sinirli)
    __sync_fetch_and_add(&c->gelen_sinirli, skb->len);
  else
    __sync_fetch_and_add(&c->gelen_bayt, skb->len);
  return 1;
}

SEC("cgroup_skb/egress")
int giden(struct __sk_buff *skb) { return paket(skb, 1); }
SEC("cgroup_skb/ingress")
int gelen(struct __sk_buff *skb) { return paket(skb, 0); }

// A socket's close: its entry is marked closed. It goes on counting what its connection still
// carries (the end of a TCP connection); the backend deletes it once it has counted nothing for a
// while, reading its last counts in the same step, so a short-lived socket is counted whole.
SEC("cgroup/sock_release")
int soket_kapandi(struct bpf_sock *sk) {
  struct ns_soket *s = bpf_sk_storage_get(&soketler, sk, 0, 0);
  if (s) s->kapandi = 1;
  __u64 cerez = bpf_get_socket_cookie(sk);
  struct ns_sayac *c = bpf_map_lookup_elem(&sayaclar, &cerez);
  if (c) c->kapandi = 1;
  return 1;
}

// Re-marks live TCP sockets by their holder's state now (a rule changed): the packets of a socket
// whose program became limited go to the queue from its next packet on. (A UDP socket iterator
// may not set socket options.)
static __always_inline void yeniden_isaretle(struct sock *sk) {
  struct ns_soket *s = bpf_sk_storage_get(&soketler, sk, 0, 0);
  if (!s) return;
  const __u32 d = durum(&s->program);
  const __u32 isaret = sk->sk_mark;
  __u32 yeni = (d & NS_DURUM_SINIRLI) ? (isaret | NS_ISARET_SINIRLI) : (isaret & ~NS_ISARET_SINIRLI);
  if (yeni != isaret) bpf_setsockopt(sk, SOL_SOCKET, SO_MARK, &yeni, sizeof yeni);
}

SEC("iter/tcp")
int tcp_isaretle(struct bpf_iter__tcp *ctx) {
  struct sock_common *skc = ctx->sk_common;
  if (!skc) return 0;
  struct tcp_sock *tp = bpf_skc_to_tcp_sock(skc);
  if (!tp) return 0;
  yeniden_isaretle((struct sock *)tp);
  return 0;
}
