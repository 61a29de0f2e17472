/* What the kernel programs and the backend share: the records of the maps and the mark bits.
 * Plain C, read by the kernel programs' compiler and by C++. */
#ifndef NORVASTA_SOKET_ORTAK_H
#define NORVASTA_SOKET_ORTAK_H

#ifndef __VMLINUX_H__
#include <stdint.h>
typedef uint8_t ns_u8;
typedef uint16_t ns_u16;
typedef uint32_t ns_u32;
typedef uint64_t ns_u64;
#else
typedef __u8 ns_u8;
typedef __u16 ns_u16;
typedef __u32 ns_u32;
typedef __u64 ns_u64;
#endif

/* A program's state, by its executable (durumlar). */
#define NS_DURUM_SINIRLI 1u     /* limited: its sockets carry NS_ISARET_SINIRLI */
#define NS_DURUM_ENGEL_GIDEN 2u /* connections it opens are refused */
#define NS_DURUM_ENGEL_GELEN 4u /* connections opened to it are refused */

/* Socket mark bits (the packets a socket sends carry its mark). */
#define NS_ISARET_SINIRLI 0x08000000u
#define NS_ISARET_ENGELLI 0x04000000u

/* An executable: the kernel's device number of its file system and the file's inode. */
struct ns_program {
  ns_u64 aygit;
  ns_u64 dugum;
};

/* One socket's counts and ends, keyed by the socket's cookie. Addresses as on the wire (IPv4 in
 * the first four bytes), ports in host order. */
struct ns_sayac {
  struct ns_program program; /* its holder now; 0/0 while not known */
  ns_u64 giden_bayt; /* while the socket had no limited mark */
  ns_u64 gelen_bayt;
  ns_u64 giden_sinirli; /* while it had */
  ns_u64 gelen_sinirli;
  ns_u64 cerez;
  ns_u32 tgid; /* the holder's process */
  ns_u8 aile;  /* 4 or 6 */
  ns_u8 protokol;
  ns_u16 yerel_port;
  ns_u8 yerel[16];
  ns_u8 uzak[16];
  ns_u16 uzak_port;
  ns_u8 kapandi; /* the socket was closed: the last record of it */
  ns_u8 bos;
  ns_u32 bos2;
  ns_u64 ag; /* its network namespace's cookie; 0 while not known */
};

/* A closed socket's ends, as its packets carry them coming in (the key of sonlar). */
struct ns_uclar {
  ns_u64 ag; /* the network namespace's cookie */
  ns_u8 aile;
  ns_u8 protokol;
  ns_u16 yerel_port;
  ns_u16 uzak_port;
  ns_u16 bos;
  ns_u8 yerel[16];
  ns_u8 uzak[16];
};

/* What a closed socket's late packets are counted to. */
struct ns_son {
  struct ns_program program;
  ns_u64 cerez;
  ns_u64 ag;
  ns_u32 tgid;
  ns_u8 acan;
  ns_u8 bos[3];
};

/* Storage of each socket: who holds it and whether it opened a connection. */
struct ns_soket {
  struct ns_program program;
  ns_u32 tgid;
  ns_u8 acan;
  ns_u8 kapandi; /* the holder closed it */
  ns_u8 okunmaz; /* as of nesil: nobody reads its namespace's counts */
  ns_u8 bos;
  ns_u64 ag;  /* its network namespace's cookie */
  ns_u32 yer; /* the held path its holder was started from (yerler), 0 for none */
  ns_u32 nesil; /* the states' generation durum and okunmaz were taken at; 0: not taken */
  ns_u32 durum; /* its holder's state bits then */
  ns_u32 bos2;
};

/* A UDP socket whose mark is behind its holder's state (the UDP iterator's output): the backend
 * sets the mark through a copy of the holder's descriptor. */
struct ns_isaretlenecek {
  ns_u64 dugum; /* the inode of the socket's file */
  ns_u32 tgid;
  ns_u32 isaret; /* the mark it should carry */
};

/* Bytes of a file name kept in a place's key (the rest of a longer name is not compared). */
#define NS_AD_BOYU 128

/* A place a program is started from: its folder (the file system's device number, the folder's
 * inode) and its file name, whatever file is there now (the key of yerler). */
struct ns_yer {
  ns_u64 aygit;
  ns_u64 klasor;
  ns_u32 uzunluk; /* the name's whole length */
  ns_u32 bos;
  char ad[NS_AD_BOYU]; /* its first bytes, at most NS_AD_BOYU - 1, zero after them */
};

#endif
