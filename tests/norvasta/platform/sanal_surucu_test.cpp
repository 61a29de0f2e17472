/*
 * Drives the fake packet driver SanalSurucu the way client code would. Each test opens handles
 * with ac, then receives, sends, sets parameters or closes through them, and reads the driver's
 * own records to see what reached it. Packets, events and failures are placed on the driver side
 * and come out of the handle calls, so the two sides check each other. Where a receive has to
 * block, it runs in its own thread, and a close or a new packet must release it before the join.
 */
#include "norvasta/platform/sanal_surucu.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace norvasta::platform::sanal_surucu;
namespace ps = norvasta::platform::paket_surucusu;

// A handle opened with these flags only listens: gonder on it throws, as the sniff test below
// shows.
constexpr std::uint32_t KOKLA = ps::SNIFF | ps::RECV_ONLY;

TEST(SanalSurucu, CloseFromAnotherThreadWakesABlockedReceiveAndASecondCloseNeverReachesTheDriver) {
  SanalSurucu s;
  auto t = s.ac("not loopback", Katman::NETWORK, KOKLA);
  std::atomic<bool> kapali_hatasi{false};
  std::thread alici([&] {
    std::array<std::uint8_t, ps::AZAMI_PAKET> tampon{};
    Adres a;
    try {
      t->al(tampon, a);
    } catch (const ps::KapaliTutamakHatasi&) {
      kapali_hatasi = true;
    }
  });
  // Waits until the receive is really blocked. Without this the close could come first, and al
  // would fail on an already closed handle without showing that a waiting one is woken.
  ASSERT_TRUE(s.alici_bekle(Katman::NETWORK));
  t->kapat();
  alici.join();
  EXPECT_TRUE(kapali_hatasi);
  EXPECT_THROW(t->kapat(), ps::KapaliTutamakHatasi);
  // Two closes were called but one is recorded: the second was refused by the handle itself.
  ASSERT_EQ(s.kapanislar().size(), 1u);
  EXPECT_EQ(s.kapanislar()[0].numara, t->numara());
  // Every operation of a closed handle fails without reaching the driver.
  std::array<std::uint8_t, 64> tampon{};
  Adres a;
  EXPECT_THROW(t->al(tampon, a), ps::KapaliTutamakHatasi);
  EXPECT_THROW(t->gonder(tampon, a), ps::KapaliTutamakHatasi);
  EXPECT_THROW(t->parametre_ayarla(Parametre::QUEUE_LEN, 1), ps::KapaliTutamakHatasi);
  // A send on a closed handle leaves no record at all, unlike a refused send on an open sniff
  // handle, which is recorded as failed.
  EXPECT_TRUE(s.gonderimler().empty());
}

TEST(SanalSurucu, PacketsAndFlowEventsGoToTheirLayerInOrder) {
  SanalSurucu s;
  auto ag = s.ac("not loopback", Katman::NETWORK, 0);
  auto akis = s.ac("true", Katman::FLOW, KOKLA);
  // Queued ahead of both packets, yet the network handle reads its packets first and never sees
  // the event: order holds within a layer, not across layers.
  s.akis_olayi_ekle(ps::AKIS_KURULDU, 6, 443, 88, true);
  s.paket_ekle(ipv4_paket(6, 1, 2), true);
  s.paket_ekle(ipv4_paket(17, 3, 4), false);
  std::vector<std::uint8_t> tampon(ps::AZAMI_PAKET);
  Adres a;
  // 40 bytes are a 20-byte IPv4 header and a 20-byte TCP header (protocol 6); the 28 below are the
  // same IPv4 header and 8 bytes of UDP (protocol 17).
  EXPECT_EQ(ag->al(tampon, a), 40u);
  EXPECT_TRUE(a.giden);
  EXPECT_EQ(ag->al(tampon, a), 28u);
  EXPECT_FALSE(a.giden);
  // A flow event carries no packet bytes, so the length is 0 and everything it says arrives in the
  // address.
  EXPECT_EQ(akis->al(tampon, a), 0u);
  EXPECT_EQ(a.katman, Katman::FLOW);
  EXPECT_EQ(a.olay, ps::AKIS_KURULDU);
  EXPECT_EQ(a.protokol, 6);
  EXPECT_EQ(a.yerel_port, 443);
  EXPECT_EQ(a.pid, 88u);
  EXPECT_TRUE(a.ipv6);
}

TEST(SanalSurucu, SendsFromSeveralThreadsAreRecordedWithHandleAndThread) {
  SanalSurucu s;
  auto t = s.ac("not loopback", Katman::NETWORK, 0);
  const Bayt p = ipv4_paket(6, 1, 2);
  constexpr int ADET = 200;
  std::vector<std::thread> gondericiler;
  std::set<std::thread::id> kimlikler;
  for (int i = 0; i < 3; ++i) {
    gondericiler.emplace_back([&] {
      for (int j = 0; j < ADET; ++j) t->gonder(p, Adres{});
    });
    // The id is taken while the thread is still joinable; after join get_id gives the empty id.
    // Only the main thread touches the set, so it needs no lock.
    kimlikler.insert(gondericiler.back().get_id());
  }
  // A receive blocked meanwhile does not hold the sends up.
  std::thread alici([&] {
    std::vector<std::uint8_t> tampon(ps::AZAMI_PAKET);
    Adres a;
    EXPECT_THROW(t->al(tampon, a), ps::KapaliTutamakHatasi);
  });
  // The senders end before the close: a send after it would throw inside a thread that catches
  // nothing and end the whole program.
  for (auto& g : gondericiler) g.join();
  t->kapat();
  alici.join();
  const auto kayitlar = s.gonderimler();
  // 3 threads with 200 sends each make 600 records; a lost or doubled one shows in the count.
  ASSERT_EQ(kayitlar.size(), 3u * ADET);
  for (const auto& k : kayitlar) {
    EXPECT_EQ(k.numara, t->numara());
    EXPECT_TRUE(k.basarili);
    EXPECT_EQ(k.bayt, p);
    EXPECT_EQ(kimlikler.count(k.is_parcacigi), 1u);
  }
}

TEST(SanalSurucu, ASniffHandleCannotSendAndTheFalseFilterReceivesNothing) {
  SanalSurucu s;
  auto sniff = s.ac("false", Katman::NETWORK, KOKLA);
  EXPECT_THROW(sniff->gonder(ipv4_paket(6, 1, 2), Adres{}), ps::PaketSurucusuHatasi);
  s.paket_ekle(ipv4_paket(6, 1, 2), true);
  std::thread alici([&] {
    std::vector<std::uint8_t> tampon(ps::AZAMI_PAKET);
    Adres a;
    EXPECT_THROW(sniff->al(tampon, a), ps::KapaliTutamakHatasi);
  });
  ASSERT_TRUE(s.alici_bekle(Katman::NETWORK));
  // The packet queued above does not match the filter, so the blocked receive left it where it
  // was. Waiting for the receiver first makes sure it had its chance to take it.
  EXPECT_EQ(s.kuyrukta(Katman::NETWORK), 1u);
  sniff->kapat();
  alici.join();
  // The refused send is on record with basarili false, so a caller that tries to send on a sniff
  // handle can be found.
  ASSERT_EQ(s.gonderimler().size(), 1u);
  EXPECT_FALSE(s.gonderimler()[0].basarili);
}

TEST(SanalSurucu, InjectedFailures) {
  SanalSurucu s;
  // The texts are used in turn and start over: with two texts and three failures the opens throw
  // A, B and A.
  s.ac_hatasi(Katman::NETWORK, {"A", "B"}, 3);
  std::vector<std::string> metinler;
  for (int i = 0; i < 3; ++i) {
    try {
      s.ac("not loopback", Katman::NETWORK, 0);
    } catch (const ps::PaketSurucusuHatasi& e) {
      metinler.push_back(e.what());
    }
  }
  EXPECT_EQ(metinler, (std::vector<std::string>{"A", "B", "A"}));
  auto t = s.ac("not loopback", Katman::NETWORK, 0);  // the fourth open succeeds
  const auto acilislar = s.acilislar();
  ASSERT_EQ(acilislar.size(), 4u);
  EXPECT_FALSE(acilislar[2].basarili);
  EXPECT_TRUE(acilislar[3].basarili);
  EXPECT_EQ(acilislar[3].numara, t->numara());

  // One failure is armed: the first setting throws and is not recorded, the second goes through,
  // so the list holds QUEUE_TIME alone.
  s.parametre_hatasi("P", 1);
  EXPECT_THROW(t->parametre_ayarla(Parametre::QUEUE_LEN, 8192), ps::PaketSurucusuHatasi);
  t->parametre_ayarla(Parametre::QUEUE_TIME, 2048);
  ASSERT_EQ(s.parametreler().size(), 1u);
  EXPECT_EQ(s.parametreler()[0].parametre, Parametre::QUEUE_TIME);

  s.alma_hatasi_ekle(Katman::NETWORK, "R");
  std::vector<std::uint8_t> tampon(ps::AZAMI_PAKET);
  Adres a;
  try {
    t->al(tampon, a);
    ADD_FAILURE() << "the receive must fail";
  } catch (const ps::PaketSurucusuHatasi& e) {
    EXPECT_STREQ(e.what(), "R");
  }

  s.gonderme_hatasi("S", 1);
  EXPECT_THROW(t->gonder(ipv4_paket(6, 1, 2), a), ps::PaketSurucusuHatasi);
  t->gonder(ipv4_paket(6, 1, 2), a);
  // Two sends were tried and one failed: the count takes in only those that succeeded.
  EXPECT_EQ(s.gonderim_sayisi(), 1u);

  s.kapatma_hatasi("C", 1);
  EXPECT_THROW(t->kapat(), ps::PaketSurucusuHatasi);
  EXPECT_THROW(t->kapat(), ps::KapaliTutamakHatasi);  // the failed close still closed it

  EXPECT_TRUE(s.akis_katmani_var_mi());
  s.akis_katmani_ayarla(false);
  EXPECT_FALSE(s.akis_katmani_var_mi());
  EXPECT_THROW(s.ac("true", Katman::FLOW, KOKLA), ps::PaketSurucusuHatasi);
  EXPECT_TRUE(s.surum().has_value());
  s.surum_ayarla(std::nullopt);
  EXPECT_FALSE(s.surum().has_value());
}

TEST(SanalSurucu, AHookHoldsAThreadAtADriverStep) {
  SanalSurucu s;
  std::atomic<int> gonderiliyor{0};
  s.kanca_ayarla([&](Nokta n, std::uint64_t) {
    // Only this step is counted, so calls of the hook for other steps cannot change the total.
    if (n == Nokta::gonderiliyor) ++gonderiliyor;
  });
  auto t = s.ac("not loopback", Katman::NETWORK, 0);
  t->gonder(ipv4_paket(6, 1, 2), Adres{});
  EXPECT_EQ(gonderiliyor, 1);
}

TEST(SanalSurucu, AHandleOutlivesItsDriverAndAnUnclosedHandleIsClosedByItsLastHolder) {
  // Declared outside the block so that the handle is still held after the driver object is gone.
  std::shared_ptr<Tutamak> t;
  {
    SanalSurucu s;
    t = s.ac("not loopback", Katman::NETWORK, 0);
    { auto ikinci = s.ac("true", Katman::FLOW, KOKLA); }
    // The flow handle was dropped without kapat and its end closed it; t is still open and adds no
    // record.
    EXPECT_EQ(s.kapanislar().size(), 1u);
  }
  t->gonder(ipv4_paket(6, 1, 2), Adres{});
  t->kapat();
}

TEST(SanalSurucu, TheRepeatingSourceFeedsReceivesAndSendsOnlyCountWhenNotRecording) {
  SanalSurucu s;
  s.kayit_tut(false);
  auto t = s.ac("not loopback", Katman::NETWORK, 0);
  Adres giden;
  giden.giden = true;
  // The 5 counts packets, not rounds: the two entries alternate and stop in the middle of the
  // third round, giving 40, 28, 40, 28, 40.
  s.tekrarla({{ipv4_paket(6, 1, 2), giden}, {ipv4_paket(17, 3, 4), Adres{}}}, 5);
  std::vector<std::uint8_t> tampon(ps::AZAMI_PAKET);
  std::vector<std::size_t> boylar;
  for (int i = 0; i < 5; ++i) {
    Adres a;
    boylar.push_back(t->al(tampon, a));
    // Only the received length is sent on; the buffer is as large as the largest packet and holds
    // old bytes after it.
    t->gonder(std::span(tampon.data(), boylar.back()), a);
  }
  EXPECT_EQ(boylar, (std::vector<std::size_t>{40, 28, 40, 28, 40}));
  EXPECT_TRUE(s.tekrar_bitti_mi());
  EXPECT_EQ(s.gonderim_sayisi(), 5u);
  EXPECT_TRUE(s.gonderimler().empty());

  // A round that starts while a receive waits wakes it.
  std::thread alici([&] {
    Adres a;
    EXPECT_EQ(t->al(tampon, a), 40u);
  });
  // The first source is used up, so this receive has nothing to take and must wait until the new
  // round starts.
  ASSERT_TRUE(s.alici_bekle(Katman::NETWORK));
  s.tekrarla({{ipv4_paket(6, 1, 2), giden}}, 1);
  alici.join();
}

}  // namespace
