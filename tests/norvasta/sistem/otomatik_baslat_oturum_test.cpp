// Start at sign-in for real: in a mount namespace of its own, a system bus, the polkit service
// with a test policy that answers pkexec, and a display with its authority file. The entry's
// command, as the program writes it, is run as the desktop user runs it at sign-in, with the
// session's variables; the program it names (a stand-in that reports who it runs as and whether
// the display lets it in) must start as root and reach the display.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

#include "norvasta/sistem/otomatik_baslat_ic.h"
#include "tests/yardimci/gecici_veri.h"

namespace norvasta::sistem::otomatik_baslat {
namespace {

namespace fs = std::filesystem;

constexpr uid_t OTURUM_KULLANICISI = 65534;  // nobody: the desktop user who signs in

// The session: bus, polkit with its policy, display; then the arguments ("$@") as the user.
constexpr const char* OTURUM_BETIGI = R"SH(set -eu
k=$1; shift
mount -t tmpfs tmpfs /run/dbus
mount -t tmpfs -o mode=0700 tmpfs /etc/polkit-1/rules.d
chown polkitd /etc/polkit-1/rules.d
cat >/etc/polkit-1/rules.d/00-deneme.rules <<'K'
polkit.addRule(function(action, subject) {
  if (action.id == "org.freedesktop.policykit.exec") return polkit.Result.YES;
});
K
cat >"$k/bus.conf" <<'K'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>system</type><listen>unix:path=/run/dbus/system_bus_socket</listen><auth>EXTERNAL</auth>
<policy context="default"><allow user="*"/><allow own="*"/><allow send_destination="*"/><allow receive_sender="*"/></policy>
</busconfig>
K
dbus-daemon --config-file="$k/bus.conf" --nofork --nopidfile 2>/dev/null & bus=$!
trap 'kill $x $pk $bus 2>/dev/null || true' EXIT
x=; pk=
for i in $(seq 200); do [ -S /run/dbus/system_bus_socket ] && break; sleep 0.1; done
/usr/lib/polkit-1/polkitd --no-debug >/dev/null 2>&1 & pk=$!
for i in $(seq 200); do
  dbus-send --system --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
    string:org.freedesktop.PolicyKit1 2>/dev/null | grep -q 'boolean true' && break
  sleep 0.1
done
xa=$k/xauth
for n in $(seq 160 199); do
  [ -e /tmp/.X$n-lock ] && continue
  rm -f "$xa"; touch "$xa"
  xauth -q -f "$xa" add :$n . "$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
  Xvfb :$n -auth "$xa" -nolisten tcp -displayfd 3 3>"$k/ekran" 2>/dev/null & x=$!
  for i in $(seq 200); do [ -s "$k/ekran" ] && break; kill -0 $x 2>/dev/null || break; sleep 0.1; done
  [ -s "$k/ekran" ] && break
done
chown $KULLANICI "$xa"
setpriv --reuid=$KULLANICI --regid=$KULLANICI --clear-groups \
  env -i DISPLAY=:$n XAUTHORITY="$xa" HOME=/nonexistent PATH=/usr/bin:/bin "$@"
)SH";

// The stand-in the entry starts: who it runs as, and whether the display lets it in.
constexpr const char* YERINE_PROGRAM = R"SH(#!/bin/sh
echo "uid=$(id -u)"
xdpyinfo >/dev/null 2>&1 && echo "ekran=acik"
exit 0
)SH";

bool calisir_mi(const char* yol) { return ::access(yol, X_OK) == 0; }

TEST(OturumAcilisi, GirdininKomutuProgramiYoneticiOlarakBaslatir) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for the namespace and the user's identity";
  for (const char* arac : {"/usr/bin/pkexec", "/usr/lib/polkit-1/polkitd", "/usr/bin/dbus-daemon", "/usr/bin/Xvfb",
                           "/usr/bin/xauth", "/usr/bin/xdpyinfo", "/usr/bin/setpriv", "/usr/bin/unshare",
                           "/usr/bin/dbus-send"}) {
    if (!calisir_mi(arac)) GTEST_SKIP() << arac << " is not installed";
  }
  ASSERT_FALSE(ic::xdg::eksik().has_value()) << ic::xdg::eksik()->toStdString();
  // Somewhere root-owned that everyone may enter: the stand-in and the session's files.
  std::string sablon = "/tmp/norvasta-oturum-XXXXXX";
  ASSERT_NE(::mkdtemp(sablon.data()), nullptr);
  const fs::path kok = sablon;
  ::chmod(kok.c_str(), 0755);
  const fs::path program = kok / "Nor vasta" / "norvasta";
  fs::create_directories(program.parent_path());
  ::chmod(program.parent_path().c_str(), 0755);
  test::dosya_yaz(program, YERINE_PROGRAM);
  ::chmod(program.c_str(), 0755);

  // The entry as the program writes it, and its command as the desktop reads it.
  const std::string girdi = ic::xdg::girdi_metni(program.string());
  ASSERT_TRUE(ic::xdg::exe_adiyla_mi(girdi, program.string()));
  const auto bas = girdi.find("\nExec=") + 6;
  const auto argumanlar = ic::xdg::exec_argumanlari(girdi.substr(bas, girdi.find('\n', bas) - bas));
  ASSERT_TRUE(argumanlar && !argumanlar->empty());

  QStringList argv{QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                   QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                   QString::fromUtf8(OTURUM_BETIGI).replace(QStringLiteral("$KULLANICI"), QString::number(OTURUM_KULLANICISI)),
                   QStringLiteral("oturum"), QString::fromStdString(kok.string())};
  for (const auto& a : *argumanlar) argv.push_back(QString::fromStdString(a));
  QProcess p;
  p.setStandardInputFile(QProcess::nullDevice());
  p.start(QStringLiteral("/usr/bin/unshare"), argv);
  ASSERT_TRUE(p.waitForFinished(120000));
  const std::string cikti = p.readAllStandardOutput().toStdString();
  const std::string hata = p.readAllStandardError().toStdString();
  EXPECT_EQ(p.exitCode(), 0) << hata;
  EXPECT_EQ(cikti, "uid=0\nekran=acik\n") << hata;
  std::error_code h;
  fs::remove_all(kok, h);
}

}  // namespace
}  // namespace norvasta::sistem::otomatik_baslat
