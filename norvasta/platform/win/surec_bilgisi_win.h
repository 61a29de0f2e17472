#pragma once
// The Windows process facility with its socket-table query replaceable, so that a test can make
// one table fail.

#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "norvasta/platform/surec_bilgisi.h"

namespace norvasta::platform::win {

// One IP Helper table (protocol 6 or 17, family 4 or 6), as GetExtendedTcpTable and
// GetExtendedUdpTable fill it with owner process ids; returns their Win32 code.
using TabloSorgusu = std::function<DWORD(int protokol, int aile, void* tampon, DWORD* boy)>;

DWORD sistem_tablo_sorgusu(int protokol, int aile, void* tampon, DWORD* boy);

// One whole table through `sorgu` (it can grow between the size query and the read); empty, with
// the code in `kod`, when it cannot be read.
std::vector<unsigned char> tablo_al(const TabloSorgusu& sorgu, int protokol, int aile, DWORD& kod);

// The facility of olustur() over `sorgu`.
std::unique_ptr<surec_bilgisi::SurecBilgisi> surec_bilgisi_olustur(TabloSorgusu sorgu);

}  // namespace norvasta::platform::win
