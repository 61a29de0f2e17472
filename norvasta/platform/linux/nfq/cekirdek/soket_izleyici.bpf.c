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
#define NF_ACCEPT 1
#define TCP_LISTEN 10
#define IPV6_HDR 40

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

// The network namespaces the backend reads (by cookie). Another namespace's sockets get no entry
// in sayaclar: a container's short connections would otherwise fill it with entries nobody reads.
struct {
  __uint(type, BPF_MAP_TYPE_HASH);
  __uint(max_entries, 256);
  __type(key, __u64);
  __type(value, __u32);
} okunan_aglar SEC(".maps");

// The ends of sockets their holder closed, for the packets that still come to them once no socket
// is there (a connection closed with data on its way): those reach no socket's program.
struct {
  __uint(type, BPF_MAP_TYPE_LRU_HASH);
  __uint(max_entries, 16384);
  __type(key, struct ns_uclar);
  __type(value, struct ns_son);
} sonlar SEC(".maps");

// The states' generation, raised by the backend after each change of durumlar, yer_durumlari or
// okunan_aglar: a socket's storage keeps its holder's state as of a generation, so that its
// packets cost no look-up while nothing changed. Never 0.
volatile __u32 nesil = 1;

// Held paths by place (folder and name), each with its number; and each number's state bits. A
// process started from a held path has that path's state whatever file it runs (one that replaced
// the file since the state was set), from its first socket on.
struct {
  __uint(type, BPF_MAP_TYPE_HASH);
  __uint(max_entries, 4096);
  __type(key, struct ns_yer);
  __type(value, __u32);
} yerler SEC(".maps");

// The folders of the held paths (device and inode, as in their places' keys): a process started
// from any other folder has no place, and its name is never read.
struct {
  __uint(type, BPF_MAP_TYPE_HASH);
  __uint(max_entries, 4096);
  __type(key, struct ns_program);
  __type(value, __u32);
} yer_klasorleri SEC(".maps");

struct {
  __uint(type, BPF_MAP_TYPE_HASH);
  __uint(max_entries, 4096);
  __type(key, __u32);
  __type(value, __u32);
} yer_durumlari SEC(".maps");

// The number of the held path the calling process was started from; 0 for none.
static __always_inline __u32 yer_oku(void) {
  struct task_struct *t = (struct task_struct *)bpf_get_current_task();
  struct file *f = BPF_CORE_READ(t, mm, exe_file);
  if (!f) return 0;
  struct dentry *d = BPF_CORE_READ(f, f_path.dentry);
  if (!d) return 0;
  struct ns_program k = {};
  k.aygit = BPF_CORE_READ(d, d_sb, s_dev);
  k.dugum = BPF_CORE_READ(d, d_parent, d_inode, i_ino);
  if (!bpf_map_lookup_elem(&yer_klasorleri, &k)) return 0;
  struct ns_yer y = {};
  y.aygit = k.aygit;
  y.klasor = k.dugum;
  y.uzunluk = BPF_CORE_READ(d, d_name.len);
  const unsigned char *ad = BPF_CORE_READ(d, d_name.name);
  if (bpf_probe_read_kernel_str(y.ad, sizeof y.ad, ad) < 0) return 0;
  __u32 *n = bpf_map_lookup_elem(&yerler, &y);
  return n ? *n : 0;
}

static __always_inline __u32 yer_durumu(__u32 yer) {
  if (yer == 0) return 0;
  __u32 *d = bpf_map_lookup_elem(&yer_durumlari, &yer);
  return d ? *d : 0;
}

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

// A socket's holder's state: its program's, and its path's.
static __always_inline __u32 soket_durumu(const struct ns_soket *s) { return durum(&s->program) | yer_durumu(s->yer); }

// A mark with NS_ISARET_SINIRLI as the state bits d say.
static __always_inline __u32 durum_isareti(__u32 d, __u32 isaret) {
  return (d & NS_DURUM_SINIRLI) ? (isaret | NS_ISARET_SINIRLI) : (isaret & ~NS_ISARET_SINIRLI);
}

// The holder's state as of the current generation (and whether the namespace is read), taken
// again only once a rule or the read namespaces changed, or the socket changed hands (nesil 0).
static __always_inline __u32 guncel_durum(struct ns_soket *s) {
  const __u32 n = nesil;
  if (s->nesil == n) return s->durum;
  const __u32 d = soket_durumu(s);
  s->okunmaz = s->ag != 0 && !bpf_map_lookup_elem(&okunan_aglar, &s->ag);
  s->durum = d;
  // The generation last: another CPU that sees it sees the state it goes with.
  asm volatile("" ::: "memory");
  s->nesil = n;
  return d;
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
  s->yer = yer_oku();
  s->tgid = bpf_get_current_pid_tgid() >> 32;
  s->ag = bpf_get_netns_cookie(sk);
  const __u32 d = soket_durumu(s);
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
  // The place is read once per holder: an addressed send of the same program reuses it.
  const __u32 yer = (s && s->program.aygit == p.aygit && s->program.dugum == p.dugum) ? s->yer : yer_oku();
  if (s) {
    s->program = p;
    s->yer = yer;
    s->tgid = bpf_get_current_pid_tgid() >> 32;
    s->acan = 1;
    s->nesil = 0;
  }
  const __u32 d = durum(&p) | yer_durumu(yer);
  // The mark of the holder's state now: a socket made before its limit came (or changed hands) is
  // queued from this connection on, or from its next addressed datagram.
  const __u32 isaret = sk->mark;
  __u32 yeni = durum_isareti(d, isaret);
  if (yeni != isaret) bpf_setsockopt(ctx, SOL_SOCKET, SO_MARK, &yeni, sizeof yeni);
  return (d & NS_DURUM_ENGEL_GIDEN) ? 0 : 1;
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

// The ends a closed socket's late packets carry, from its entry: false while it has no peer.
static __always_inline int son_anahtari(const struct ns_sayac *c, struct ns_uclar *u) {
  if (c->uzak_port == 0) return 0;
  u->ag = c->ag;
  u->aile = c->aile;
  u->protokol = c->protokol;
  u->yerel_port = c->yerel_port;
  u->uzak_port = c->uzak_port;
  // An IPv6 socket's IPv4 peer: its packets are IPv4.
  const __u32 *y = (const __u32 *)c->yerel, *z = (const __u32 *)c->uzak;
  if (c->aile == 6 && z[0] == 0 && z[1] == 0 && z[2] == bpf_htonl(0xffff)) {
    u->aile = 4;
    __builtin_memcpy(u->yerel, &y[3], 4);
    __builtin_memcpy(u->uzak, &z[3], 4);
  } else {
    __builtin_memcpy(u->yerel, c->yerel, 16);
    __builtin_memcpy(u->uzak, c->uzak, 16);
  }
  return 1;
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
  if (s) {
    if (guncel_durum(s) & engel_biti(s)) return 0;
    if (s->okunmaz) return 1;
  }
  __u64 cerez = bpf_get_socket_cookie(skb);
  struct ns_sayac *c = bpf_map_lookup_elem(&sayaclar, &cerez);
  if (!c) {
    struct ns_sayac yeni = {};
    yeni.cerez = cerez;
    if (s) {
      yeni.program = s->program;
      yeni.tgid = s->tgid;
      yeni.kapandi = s->kapandi;
      yeni.ag = s->ag;
    }
    bpf_map_update_elem(&sayaclar, &cerez, &yeni, BPF_NOEXIST);
    c = bpf_map_lookup_elem(&sayaclar, &cerez);
    if (!c) return 1;
  }
  // The ends are known once the socket is connected (a UDP socket's may change with each send).
  const __u16 uzak_once = c->uzak_port;
  uclar(sk, c);
  if (c->uzak_port != uzak_once) {
    // A socket of its own on those ends now: what comes to them is its own. Looked up first: a
    // delete takes the bucket's lock, and the ends are seldom there.
    struct ns_uclar u = {};
    if (son_anahtari(c, &u) && bpf_map_lookup_elem(&sonlar, &u)) bpf_map_delete_elem(&sonlar, &u);
  }
  if (s && (c->program.dugum != s->program.dugum || c->program.aygit != s->program.aygit || c->tgid != s->tgid)) {
    c->program = s->program;
    c->tgid = s->tgid;
  }
  if (s && c->ag != s->ag) c->ag = s->ag;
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
  if (!c) return 1;
  c->kapandi = 1;
  struct ns_uclar u = {};
  if (!son_anahtari(c, &u)) return 1;
  struct ns_son son = {};
  son.program = c->program;
  son.cerez = cerez;
  son.tgid = c->tgid;
  son.ag = c->ag;
  son.acan = s ? s->acan : 0;
  bpf_map_update_elem(&sonlar, &u, &son, BPF_ANY);
  return 1;
}

// Coming in, after the host's filter rules: a packet that found no socket is counted to the
// closed socket whose ends it carries, as the socket's own packets were (not while its holder is
// blocked that way: those are refused, never counted).
SEC("netfilter")
int sahipsiz_gelen(struct bpf_nf_ctx *ctx) {
  struct sk_buff *skb = ctx->skb;
  // A limited socket's packet that waited in the engine's queue while its socket closed: the engine
  // counted it there.
  if (skb->sk || (skb->mark & NS_ISARET_SINIRLI)) return NF_ACCEPT;
  const unsigned char *ag = skb->head + skb->network_header;
  struct ns_uclar u = {};
  u.ag = BPF_CORE_READ(ctx->state, net, net_cookie);
  __u32 ic = 0;
  __u8 ilk = 0;
  if (bpf_probe_read_kernel(&ilk, 1, ag) != 0) return NF_ACCEPT;
  if ((ilk >> 4) == 4) {
    struct iphdr ip;
    if (bpf_probe_read_kernel(&ip, sizeof ip, ag) != 0) return NF_ACCEPT;
    if (ip.frag_off & bpf_htons(0x1fff)) return NF_ACCEPT;
    u.aile = 4;
    u.protokol = ip.protocol;
    __builtin_memcpy(u.yerel, &ip.daddr, 4);
    __builtin_memcpy(u.uzak, &ip.saddr, 4);
    ic = (ip.ihl & 0xf) * 4;
  } else if ((ilk >> 4) == 6) {
    struct ipv6hdr ip;
    if (bpf_probe_read_kernel(&ip, sizeof ip, ag) != 0) return NF_ACCEPT;
    u.aile = 6;
    u.protokol = ip.nexthdr;
    __builtin_memcpy(u.yerel, &ip.daddr, 16);
    __builtin_memcpy(u.uzak, &ip.saddr, 16);
    ic = IPV6_HDR;
  } else {
    return NF_ACCEPT;
  }
  if (u.protokol != IPPROTO_TCP && u.protokol != IPPROTO_UDP) return NF_ACCEPT;
  __be16 portlar[2];
  if (bpf_probe_read_kernel(portlar, sizeof portlar, ag + ic) != 0) return NF_ACCEPT;
  u.uzak_port = bpf_ntohs(portlar[0]);
  u.yerel_port = bpf_ntohs(portlar[1]);
  struct ns_son *son = bpf_map_lookup_elem(&sonlar, &u);
  if (!son) return NF_ACCEPT;
  if (durum(&son->program) & (son->acan ? NS_DURUM_ENGEL_GIDEN : NS_DURUM_ENGEL_GELEN)) return NF_ACCEPT;
  __u64 cerez = son->cerez;
  struct ns_sayac *c = bpf_map_lookup_elem(&sayaclar, &cerez);
  if (!c) {
    // Its entry was read and deleted already: a new closed one, read at the next tick.
    struct ns_sayac yeni = {};
    yeni.cerez = cerez;
    yeni.program = son->program;
    yeni.tgid = son->tgid;
    yeni.kapandi = 1;
    yeni.ag = son->ag;
    yeni.aile = u.aile;
    yeni.protokol = u.protokol;
    yeni.yerel_port = u.yerel_port;
    yeni.uzak_port = u.uzak_port;
    __builtin_memcpy(yeni.yerel, u.yerel, 16);
    __builtin_memcpy(yeni.uzak, u.uzak, 16);
    bpf_map_update_elem(&sayaclar, &cerez, &yeni, BPF_NOEXIST);
    c = bpf_map_lookup_elem(&sayaclar, &cerez);
    if (!c) return NF_ACCEPT;
  }
  __sync_fetch_and_add(&c->gelen_bayt, skb->len);
  return NF_ACCEPT;
}

// Re-marks live TCP sockets by their holder's state now (a rule changed): the packets of a socket
// whose program became limited go to the queue from its next packet on.
static __always_inline void yeniden_isaretle(struct sock *sk) {
  struct ns_soket *s = bpf_sk_storage_get(&soketler, sk, 0, 0);
  if (!s) return;
  const __u32 d = soket_durumu(s);
  const __u32 isaret = sk->sk_mark;
  __u32 yeni = durum_isareti(d, isaret);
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

// A UDP socket iterator may not set socket options: it names each UDP socket whose mark is behind
// its holder's state (its file's inode, the holder, the mark), and the backend sets it.
SEC("iter/udp")
int udp_isaretle(struct bpf_iter__udp *ctx) {
  struct udp_sock *us = ctx->udp_sk;
  if (!us) return 0;
  struct sock *sk = (struct sock *)us;
  struct ns_soket *s = bpf_sk_storage_get(&soketler, sk, 0, 0);
  if (!s) return 0;
  const __u32 d = soket_durumu(s);
  const __u32 isaret = sk->sk_mark;
  struct ns_isaretlenecek k = {};
  k.isaret = durum_isareti(d, isaret);
  if (k.isaret == isaret) return 0;
  k.dugum = BPF_CORE_READ(sk, sk_socket, file, f_inode, i_ino);
  k.tgid = s->tgid;
  if (k.dugum != 0) bpf_seq_write(ctx->meta->seq, &k, sizeof k);
  return 0;
}

// The listening TCP ports, gathered before the sockets that existed before the start are named:
// a connection on such a port was accepted.
struct {
  __uint(type, BPF_MAP_TYPE_HASH);
  __uint(max_entries, 8192);
  __type(key, __u16);
  __type(value, __u8);
} dinleyenler SEC(".maps");

SEC("iter/tcp")
int dinleyenleri_topla(struct bpf_iter__tcp *ctx) {
  struct sock_common *skc = ctx->sk_common;
  if (!skc || skc->skc_state != TCP_LISTEN) return 0;
  __u16 port = skc->skc_num;
  __u8 bir = 1;
  bpf_map_update_elem(&dinleyenler, &port, &bir, BPF_ANY);
  return 0;
}

// Once at the start, over every process's open files: the holder of each socket, by the inode of
// its file (what the socket iterators below can find it by).
struct {
  __uint(type, BPF_MAP_TYPE_HASH);
  __uint(max_entries, 65536);
  __type(key, __u64);
  __type(value, struct ns_soket);
} eski_sahipler SEC(".maps");

SEC("iter/task_file")
int eskileri_topla(struct bpf_iter__task_file *ctx) {
  struct task_struct *task = ctx->task;
  struct file *file = ctx->file;
  if (!task || !file || !bpf_sock_from_file(file)) return 0;
  __u64 dugum = BPF_CORE_READ(file, f_inode, i_ino);
  struct ns_soket s = {};
  struct file *exe = BPF_CORE_READ(task, mm, exe_file);
  if (exe) {
    s.program.dugum = BPF_CORE_READ(exe, f_inode, i_ino);
    s.program.aygit = BPF_CORE_READ(exe, f_inode, i_sb, s_dev);
  }
  s.tgid = task->tgid;
  bpf_map_update_elem(&eski_sahipler, &dugum, &s, BPF_ANY);
  return 0;
}

// Then each TCP or UDP socket made before the programs were attached gets its holder (one made
// since has its own); a TCP connection on a listening port was accepted, a UDP socket with a peer
// opened one.
static __always_inline void eski_soket(struct sock *sk, int tcp) {
  if (bpf_sk_storage_get(&soketler, sk, 0, 0)) return;
  __u64 dugum = BPF_CORE_READ(sk, sk_socket, file, f_inode, i_ino);
  if (dugum == 0) return;
  struct ns_soket *sahip = bpf_map_lookup_elem(&eski_sahipler, &dugum);
  if (!sahip) return;
  struct ns_soket *s = bpf_sk_storage_get(&soketler, sk, 0, BPF_SK_STORAGE_GET_F_CREATE);
  if (!s) return;
  s->program = sahip->program;
  s->tgid = sahip->tgid;
  s->ag = BPF_CORE_READ(sk, __sk_common.skc_net.net, net_cookie);
  if (tcp) {
    __u16 port = sk->__sk_common.skc_num;
    s->acan = sk->__sk_common.skc_state != TCP_LISTEN && !bpf_map_lookup_elem(&dinleyenler, &port);
  } else {
    s->acan = sk->__sk_common.skc_dport != 0;
  }
}

SEC("iter/tcp")
int eskileri_tani_tcp(struct bpf_iter__tcp *ctx) {
  struct sock_common *skc = ctx->sk_common;
  if (!skc) return 0;
  struct tcp_sock *tp = bpf_skc_to_tcp_sock(skc);
  if (tp) eski_soket((struct sock *)tp, 1);
  return 0;
}

SEC("iter/udp")
int eskileri_tani_udp(struct bpf_iter__udp *ctx) {
  struct udp_sock *us = ctx->udp_sk;
  if (us) eski_soket((struct sock *)us, 0);
  return 0;
}
