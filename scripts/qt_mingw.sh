#!/usr/bin/env bash
# qt_mingw.sh [--yol]: builds Qt for mingw-w64 once per machine from Debian's qt6-base source
# package (the host's version, so the host's moc, rcc and uic serve it) into a cache outside the
# checkout, versioned by this script and the source version. Prints the cache folder with --yol.
# Fails loudly when the cache cannot be built: the Windows stage must not skip silently.
set -euo pipefail
kok=$(cd "$(dirname "$0")/.." && pwd)
surum=$(dpkg-query -W -f='${Version}' qt6-base-dev)   # e.g. 6.4.2+dfsg-10
ust=${surum%%+*}
onbellek=${NORVASTA_QT_MINGW:-/var/cache/norvasta/qt-mingw-$ust}
if [[ ${1:-} == --yol ]]; then echo "$onbellek"; exit 0; fi

damga_icerik="$(sha256sum "$kok/scripts/qt_mingw.sh" | cut -d' ' -f1) qt6-base=$surum $(x86_64-w64-mingw32-g++-posix -dumpversion)"
if [[ -f $onbellek/.norvasta-damga && $(cat "$onbellek/.norvasta-damga") == "$damga_icerik" ]]; then
  echo "qt_mingw: cache up to date ($onbellek)"
  exit 0
fi

basla=$(date +%s)
export CCACHE_DIR=${CCACHE_DIR:-/var/cache/norvasta/ccache} CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
is=${NORVASTA_QT_IS:-6}
calisma=${NORVASTA_QT_CALISMA:-/var/cache/norvasta/qt-mingw-is}
rm -rf "$calisma"
mkdir -p "$calisma/apt/lists/partial" "$calisma/apt/arsiv/partial" "$calisma/kaynak"

# A private apt configuration with a source entry for the archive the machine installs from
# (the machine's own sources stay untouched).
arsiv=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n1)
[[ -n $arsiv ]] || arsiv=$(awk '$1=="deb"{print $2; exit}' /etc/apt/sources.list 2>/dev/null)
[[ -n $arsiv ]] || { echo "qt_mingw: no Debian archive found in the apt sources" >&2; exit 1; }
dagitim=$(. /etc/os-release && echo "$VERSION_CODENAME")
printf 'deb-src %s %s main\n' "$arsiv" "$dagitim" >"$calisma/apt/sources.list"
apt_ayar=(-o "Dir::Etc::SourceList=$calisma/apt/sources.list" -o "Dir::Etc::SourceParts=/nonexistent"
  -o "Dir::State::Lists=$calisma/apt/lists" -o "Dir::Cache::Archives=$calisma/apt/arsiv"
  -o "Dir::State::status=/var/lib/dpkg/status" -o "APT::Sandbox::User=root")
apt-get "${apt_ayar[@]}" update -qq
(cd "$calisma/kaynak" && apt-get "${apt_ayar[@]}" source --download-only "qt6-base=$surum")
orig=$(ls "$calisma"/kaynak/qt6-base_*.orig.tar.* | head -n1)
tar -xf "$orig" -C "$calisma/kaynak"
src=$(find "$calisma/kaynak" -maxdepth 1 -mindepth 1 -type d -name 'qtbase*' | head -n1)
[[ -d $src ]] || { echo "qt_mingw: the source tarball held no qtbase folder" >&2; exit 1; }

# Debian's tarball drops the bundled tablet header; the Windows plugin needs only these names.
wt="$src/src/3rdparty/wintab"
if [[ ! -f $wt/wintab.h ]]; then
  mkdir -p "$wt"
  cat >"$wt/wintab.h" <<'H'
/* Least declarations the Windows platform plugin uses from the tablet interface. */
#ifndef NORVASTA_WINTAB_H
#define NORVASTA_WINTAB_H
#include <windows.h>
#ifndef API
#define API WINAPI
#endif
DECLARE_HANDLE(HMGR);
DECLARE_HANDLE(HCTX);
typedef DWORD WTPKT;
typedef DWORD FIX32;
#define WT_DEFBASE 0x7FF0
#define WT_PACKET (WT_DEFBASE + 0)
#define WT_CTXOPEN (WT_DEFBASE + 1)
#define WT_CTXCLOSE (WT_DEFBASE + 2)
#define WT_CTXUPDATE (WT_DEFBASE + 3)
#define WT_CTXOVERLAP (WT_DEFBASE + 4)
#define WT_PROXIMITY (WT_DEFBASE + 5)
#define WT_INFOCHANGE (WT_DEFBASE + 6)
#define WT_CSRCHANGE (WT_DEFBASE + 7)
#define PK_CONTEXT 0x0001
#define PK_STATUS 0x0002
#define PK_TIME 0x0004
#define PK_CHANGED 0x0008
#define PK_SERIAL_NUMBER 0x0010
#define PK_CURSOR 0x0020
#define PK_BUTTONS 0x0040
#define PK_X 0x0080
#define PK_Y 0x0100
#define PK_Z 0x0200
#define PK_NORMAL_PRESSURE 0x0400
#define PK_TANGENT_PRESSURE 0x0800
#define PK_ORIENTATION 0x1000
#define PK_ROTATION 0x2000
#define TPS_PROXIMITY 0x0001
#define TPS_QUEUE_ERR 0x0002
#define TPS_MARGIN 0x0004
#define TPS_GRAB 0x0008
#define TPS_INVERT 0x0010
#define WTI_INTERFACE 1
#define WTI_STATUS 2
#define WTI_DEFCONTEXT 3
#define WTI_DEFSYSCTX 4
#define WTI_DEVICES 100
#define WTI_CURSORS 200
#define WTI_EXTENSIONS 300
#define WTI_DDCTXS 400
#define WTI_DSCTXS 500
#define IFC_WINTABID 1
#define IFC_SPECVERSION 2
#define IFC_IMPLVERSION 3
#define IFC_NDEVICES 4
#define IFC_NCURSORS 5
#define IFC_NCONTEXTS 6
#define IFC_CTXOPTIONS 7
#define IFC_CTXSAVESIZE 8
#define IFC_NEXTENSIONS 9
#define IFC_NMANAGERS 10
#define DVC_NAME 1
#define DVC_HARDWARE 2
#define DVC_NCSRTYPES 3
#define DVC_FIRSTCSR 4
#define DVC_PKTRATE 5
#define DVC_PKTDATA 6
#define DVC_PKTMODE 7
#define DVC_CSRDATA 8
#define DVC_XMARGIN 9
#define DVC_YMARGIN 10
#define DVC_ZMARGIN 11
#define DVC_X 12
#define DVC_Y 13
#define DVC_Z 14
#define DVC_NPRESSURE 15
#define DVC_TPRESSURE 16
#define DVC_ORIENTATION 17
#define DVC_ROTATION 18
#define DVC_PNPID 19
#define CSR_NAME 1
#define CSR_ACTIVE 2
#define CSR_PKTDATA 3
#define CSR_BUTTONS 4
#define CSR_BUTTONBITS 5
#define CSR_BTNNAMES 6
#define CSR_BUTTONMAP 7
#define CSR_SYSBTNMAP 8
#define CSR_NPBUTTON 9
#define CSR_NPBTNMARKS 10
#define CSR_NPRESPONSE 11
#define CSR_TPBUTTON 12
#define CSR_TPBTNMARKS 13
#define CSR_TPRESPONSE 14
#define CSR_PHYSID 15
#define CSR_MODE 16
#define CSR_MINPKTDATA 17
#define CSR_MINBUTTONS 18
#define CSR_CAPABILITIES 19
#define CSR_TYPE 20
#define CXO_SYSTEM 0x0001
#define CXO_PEN 0x0002
#define CXO_MESSAGES 0x0004
#define CXO_MARGIN 0x8000
#define CXO_MGNINSIDE 0x4000
#define CXO_CSRMESSAGES 0x0008
#define CXS_DISABLED 0x0001
#define CXS_OBSCURED 0x0002
#define CXS_ONTOP 0x0004
#define CXL_INSIZE 0x0001
#define CXL_INASPECT 0x0002
#define CXL_SENSITIVITY 0x0004
#define CXL_MARGIN 0x0008
#define CXL_SYSOUT 0x0010
#define LCNAMELEN 40
typedef struct tagAXIS { LONG axMin; LONG axMax; UINT axUnits; FIX32 axResolution; } AXIS, *PAXIS, *NPAXIS, *LPAXIS;
typedef struct tagORIENTATION { int orAzimuth; int orAltitude; int orTwist; } ORIENTATION, *PORIENTATION, *NPORIENTATION, *LPORIENTATION;
typedef struct tagROTATION { int roPitch; int roRoll; int roYaw; } ROTATION, *PROTATION, *NPROTATION, *LPROTATION;
typedef struct tagLOGCONTEXTW {
  WCHAR lcName[LCNAMELEN]; UINT lcOptions; UINT lcStatus; UINT lcLocks; UINT lcMsgBase; UINT lcDevice;
  UINT lcPktRate; WTPKT lcPktData; WTPKT lcPktMode; WTPKT lcMoveMask; DWORD lcBtnDnMask; DWORD lcBtnUpMask;
  LONG lcInOrgX; LONG lcInOrgY; LONG lcInOrgZ; LONG lcInExtX; LONG lcInExtY; LONG lcInExtZ;
  LONG lcOutOrgX; LONG lcOutOrgY; LONG lcOutOrgZ; LONG lcOutExtX; LONG lcOutExtY; LONG lcOutExtZ;
  FIX32 lcSensX; FIX32 lcSensY; FIX32 lcSensZ; BOOL lcSysMode; int lcSysOrgX; int lcSysOrgY;
  int lcSysExtX; int lcSysExtY; FIX32 lcSysSensX; FIX32 lcSysSensY;
} LOGCONTEXTW, *PLOGCONTEXTW, *NPLOGCONTEXTW, *LPLOGCONTEXTW;
typedef LOGCONTEXTW LOGCONTEXT;
typedef LPLOGCONTEXTW LPLOGCONTEXT;
#define WTInfo WTInfoW
#define WTOpen WTOpenW
#endif
H
  cat >"$wt/pktdef.h" <<'H'
/* Packet layout built from PACKETDATA/PACKETMODE, as the tablet interface's users expect. */
#ifndef PACKETDATA
#define PACKETDATA (PK_X | PK_Y | PK_BUTTONS | PK_NORMAL_PRESSURE)
#endif
#ifndef PACKETMODE
#define PACKETMODE 0
#endif
typedef struct tagPACKET {
#if (PACKETDATA & PK_CONTEXT)
  HCTX pkContext;
#endif
#if (PACKETDATA & PK_STATUS)
  UINT pkStatus;
#endif
#if (PACKETDATA & PK_TIME)
  DWORD pkTime;
#endif
#if (PACKETDATA & PK_CHANGED)
  WTPKT pkChanged;
#endif
#if (PACKETDATA & PK_SERIAL_NUMBER)
  UINT pkSerialNumber;
#endif
#if (PACKETDATA & PK_CURSOR)
  UINT pkCursor;
#endif
#if (PACKETDATA & PK_BUTTONS)
  DWORD pkButtons;
#endif
#if (PACKETDATA & PK_X)
  LONG pkX;
#endif
#if (PACKETDATA & PK_Y)
  LONG pkY;
#endif
#if (PACKETDATA & PK_Z)
  LONG pkZ;
#endif
#if (PACKETDATA & PK_NORMAL_PRESSURE)
  UINT pkNormalPressure;
#endif
#if (PACKETDATA & PK_TANGENT_PRESSURE)
  UINT pkTangentPressure;
#endif
#if (PACKETDATA & PK_ORIENTATION)
  ORIENTATION pkOrientation;
#endif
#if (PACKETDATA & PK_ROTATION)
  ROTATION pkRotation;
#endif
} PACKET, *PPACKET, *NPPACKET, *LPPACKET;
H
fi

# Only what the program uses: Core, Gui, Widgets, Test; the Windows, offscreen and minimal
# platforms; the Windows styles. Host tools come from the host's Qt.
derleme="$calisma/derleme"
mkdir -p "$derleme"
# Its own toolchain file: the project's may change without Qt needing a rebuild. Shared
# runtime DLLs (no -static): one C++ runtime in the process beside the program's.
cat >"$calisma/mingw.cmake" <<'T'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
T
# Kept on: direct2d (Qt builds its DirectWrite font database only with it) and the bundled
# freetype (the offscreen platform needs it).
kapali=(sql network dbus opengl printsupport concurrent xml vulkan jpeg
  accessibility_atspi_bridge tuiotouch)
ozellik_ayar=()
for o in "${kapali[@]}"; do ozellik_ayar+=("-DFEATURE_${o//-/_}=OFF"); done

cmake -S "$src" -B "$derleme" -G Ninja -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
  -DCMAKE_TOOLCHAIN_FILE="$calisma/mingw.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$onbellek" \
  -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
  -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF \
  -DFEATURE_system_libpng=OFF -DFEATURE_system_freetype=OFF \
  -DFEATURE_icu=OFF -DFEATURE_glib=OFF -DFEATURE_zstd=OFF -DFEATURE_brotli=OFF \
  -DFEATURE_fontconfig=OFF -DFEATURE_xcb=OFF -DFEATURE_libinput=OFF -DFEATURE_evdev=OFF \
  -DFEATURE_widgets=ON -DFEATURE_gui=ON -DFEATURE_testlib=ON -DFEATURE_png=ON \
  -DFEATURE_style_windows=ON -DFEATURE_style_windowsvista=ON \
  "${ozellik_ayar[@]}" >"$calisma/configure.log" 2>&1 \
  || { tail -n 60 "$calisma/configure.log" >&2; echo "qt_mingw: configure failed (log: $calisma/configure.log)" >&2; exit 1; }
cmake --build "$derleme" -j"$is" >"$calisma/build.log" 2>&1 \
  || { tail -n 60 "$calisma/build.log" >&2; echo "qt_mingw: build failed (log: $calisma/build.log)" >&2; exit 1; }
rm -rf "$onbellek"
cmake --install "$derleme" >"$calisma/install.log" 2>&1 \
  || { tail -n 30 "$calisma/install.log" >&2; echo "qt_mingw: install failed" >&2; exit 1; }
printf '%s' "$damga_icerik" >"$onbellek/.norvasta-damga"
echo "qt_mingw: one-time build of $onbellek took $(($(date +%s) - basla)) s"
