#include "norvasta/platform/arac.h"

#include <mutex>
#include <optional>
#include <thread>

#include "norvasta/platform/win/win_ic.h"

namespace norvasta::platform::arac {

std::filesystem::path sistem_klasoru() { return win::sistem_klasoru(); }

std::string sistem_kod_sayfasindan(std::string_view bayt) {
  // Console tools write in the OEM code page; without MB_ERR_INVALID_CHARS bad bytes become U+FFFD.
  if (bayt.empty()) return std::string();
  const int n = ::MultiByteToWideChar(CP_OEMCP, 0, bayt.data(), static_cast<int>(bayt.size()), nullptr, 0);
  if (n <= 0) return std::string();
  std::wstring g(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_OEMCP, 0, bayt.data(), static_cast<int>(bayt.size()), g.data(), n);
  return win::dar(g);
}

namespace {

Sonuc basarisiz(HataTuru tur, DWORD kod) {
  Sonuc s;
  s.cikis_kodu = 1;
  s.hata = tur;
  s.win_kodu = static_cast<long>(kod);
  s.hata_metni = win::sistem_metni(kod);
  return s;
}

// Reads until the writer side is closed.
void oku(HANDLE boru, std::string& hedef) {
  char tampon[4096];
  DWORD n = 0;
  while (::ReadFile(boru, tampon, sizeof tampon, &n, nullptr) && n > 0) hedef.append(tampon, n);
}

struct Boru {
  win::Tutamak oku, yaz;
};

// The read end stays ours; only the write end may be inherited.
bool boru_ac(Boru& b) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE o = nullptr;
  HANDLE y = nullptr;
  if (!::CreatePipe(&o, &y, &sa, 0)) return false;
  b.oku.sifirla(o);
  b.yaz.sifirla(y);
  return ::SetHandleInformation(o, HANDLE_FLAG_INHERIT, 0) != FALSE;
}

struct OznitelikListesi {
  std::vector<char> bellek;
  LPPROC_THREAD_ATTRIBUTE_LIST liste = nullptr;
  ~OznitelikListesi() {
    if (liste != nullptr) ::DeleteProcThreadAttributeList(liste);
  }
};

// A console in UTF-8 for one tool run. A tool writes its text in its console's output code page,
// and a console made for it alone (CREATE_NO_WINDOW) starts in the OEM one, which loses every
// letter outside it. So the tool inherits this process's console instead: the windowless console
// of a stand-by process (the same tool, started without arguments and given no input), attached
// for the run and set to UTF-8. One run at a time: a process has one console.
class Utf8Konsol {
 public:
  explicit Utf8Konsol(const std::filesystem::path& program) : kilit_(kilit()) {
    // A process with a console of its own (a console program; never the program itself, which
    // has none) cannot attach another beside it: its tools write in the code page as before.
    if (konsolu_var_mi()) return;
    for (int i = 0; i < 3; ++i) std_[i] = ::GetStdHandle(STD_KODLARI[i]);
    if (!bekleyeni_baslat(program)) return;
    // Its console exists once it has started; until then there is nothing to attach to.
    for (int i = 0; i < 400 && !bagli_; ++i) {
      bagli_ = ::AttachConsole(bekleyen_no_) != FALSE;
      if (!bagli_ && ::WaitForSingleObject(bekleyen_.get(), 5) != WAIT_TIMEOUT) break;
    }
    if (bagli_ && !::SetConsoleOutputCP(CP_UTF8)) birak();
  }
  ~Utf8Konsol() {
    birak();
    bekleyen_girdi_.sifirla();
    if (is_.gecerli()) ::TerminateJobObject(is_.get(), 0);
  }
  Utf8Konsol(const Utf8Konsol&) = delete;
  Utf8Konsol& operator=(const Utf8Konsol&) = delete;

  bool hazir() const { return bagli_; }

 private:
  static constexpr DWORD STD_KODLARI[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};

  // Attached to a console: its screen buffer opens (the code page calls answer without one too).
  static bool konsolu_var_mi() {
    win::Tutamak ekran(::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr));
    return ekran.gecerli();
  }

  static std::unique_lock<std::mutex> kilit() {
    static std::mutex m;
    return std::unique_lock<std::mutex>(m);
  }

  void birak() {
    if (!bagli_) return;
    ::FreeConsole();
    // Attaching may have pointed the process's standard handles at the console.
    for (int i = 0; i < 3; ++i) ::SetStdHandle(STD_KODLARI[i], std_[i]);
    bagli_ = false;
  }

  bool bekleyeni_baslat(const std::filesystem::path& program) {
    SECURITY_ATTRIBUTES kalitim{sizeof kalitim, nullptr, TRUE};
    win::Tutamak bos(::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &kalitim, OPEN_EXISTING,
                                   0, nullptr));
    HANDLE o = nullptr;
    HANDLE y = nullptr;
    if (!bos.gecerli() || !::CreatePipe(&o, &y, &kalitim, 0)) return false;
    win::Tutamak girdi(o);
    bekleyen_girdi_.sifirla(y);
    if (!::SetHandleInformation(y, HANDLE_FLAG_INHERIT, 0)) return false;
    is_.sifirla(::CreateJobObjectW(nullptr, nullptr));
    if (!is_.gecerli()) return false;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION sinir{};
    sinir.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    ::SetInformationJobObject(is_.get(), JobObjectExtendedLimitInformation, &sinir, sizeof sinir);

    HANDLE miras[] = {girdi.get(), bos.get()};
    SIZE_T boy = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &boy);
    OznitelikListesi oz;
    oz.bellek.resize(boy);
    auto* liste = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(oz.bellek.data());
    if (!::InitializeProcThreadAttributeList(liste, 1, 0, &boy)) return false;
    oz.liste = liste;
    if (!::UpdateProcThreadAttribute(liste, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, miras, sizeof miras, nullptr,
                                     nullptr)) {
      return false;
    }
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = girdi.get();
    si.StartupInfo.hStdOutput = bos.get();
    si.StartupInfo.hStdError = bos.get();
    si.lpAttributeList = liste;
    std::wstring satir = win::genis(komut_satiri({win::dar(program.wstring())}));
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(program.c_str(), satir.data(), nullptr, nullptr, TRUE,
                          CREATE_NO_WINDOW | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT |
                              CREATE_UNICODE_ENVIRONMENT,
                          nullptr, nullptr, &si.StartupInfo, &pi)) {
      return false;
    }
    bekleyen_.sifirla(pi.hProcess);
    win::Tutamak is_parcacigi(pi.hThread);
    bekleyen_no_ = pi.dwProcessId;
    if (!::AssignProcessToJobObject(is_.get(), bekleyen_.get())) {
      ::TerminateProcess(bekleyen_.get(), 1);
      return false;
    }
    ::ResumeThread(is_parcacigi.get());
    return true;
  }

  std::unique_lock<std::mutex> kilit_;
  bool bagli_ = false;
  HANDLE std_[3] = {};
  win::Tutamak bekleyen_;
  win::Tutamak bekleyen_girdi_;
  win::Tutamak is_;
  DWORD bekleyen_no_ = 0;
};

}  // namespace

Sonuc calistir(std::string_view ad, const std::vector<std::string>& argumanlar, std::chrono::milliseconds zaman_asimi,
               Kodlama kodlama) {
  std::filesystem::path program = yol(ad);
  if (!program.has_extension()) program += L".exe";
  std::vector<std::string> metinler;
  metinler.reserve(argumanlar.size() + 1);
  metinler.push_back(win::dar(program.wstring()));
  metinler.insert(metinler.end(), argumanlar.begin(), argumanlar.end());
  std::wstring satir = win::genis(komut_satiri(metinler));

  std::optional<Utf8Konsol> konsol;
  if (kodlama == Kodlama::utf8) konsol.emplace(program);
  const bool utf8 = konsol && konsol->hazir();

  SECURITY_ATTRIBUTES kalitim{sizeof kalitim, nullptr, TRUE};
  win::Tutamak bos(
      ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &kalitim, OPEN_EXISTING, 0, nullptr));
  if (!bos.gecerli()) return basarisiz(HataTuru::sistem, ::GetLastError());
  Boru cikti;
  Boru hata;
  if (!boru_ac(cikti) || !boru_ac(hata)) return basarisiz(HataTuru::sistem, ::GetLastError());

  // Only these three handles reach the tool, even while another thread starts a tool too.
  HANDLE miras[] = {bos.get(), cikti.yaz.get(), hata.yaz.get()};
  OznitelikListesi oz;
  SIZE_T boy = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &boy);
  oz.bellek.resize(boy);
  auto* liste = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(oz.bellek.data());
  if (!::InitializeProcThreadAttributeList(liste, 1, 0, &boy)) return basarisiz(HataTuru::sistem, ::GetLastError());
  oz.liste = liste;
  if (!::UpdateProcThreadAttribute(liste, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, miras, sizeof miras, nullptr,
                                   nullptr)) {
    return basarisiz(HataTuru::sistem, ::GetLastError());
  }

  // The tool and whatever it starts live in one job: the time-out ends them all.
  win::Tutamak is(::CreateJobObjectW(nullptr, nullptr));
  if (!is.gecerli()) return basarisiz(HataTuru::sistem, ::GetLastError());
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION sinir{};
  sinir.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  ::SetInformationJobObject(is.get(), JobObjectExtendedLimitInformation, &sinir, sizeof sinir);

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = bos.get();
  si.StartupInfo.hStdOutput = cikti.yaz.get();
  si.StartupInfo.hStdError = hata.yaz.get();
  si.lpAttributeList = liste;
  PROCESS_INFORMATION pi{};
  // The absolute path as the application name: never a search through PATH.
  if (!::CreateProcessW(program.c_str(), satir.data(), nullptr, nullptr, TRUE,
                        (utf8 ? 0 : CREATE_NO_WINDOW) | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT |
                            CREATE_UNICODE_ENVIRONMENT,
                        nullptr, nullptr, &si.StartupInfo, &pi)) {
    return basarisiz(HataTuru::baslatilamadi, ::GetLastError());
  }
  win::Tutamak surec(pi.hProcess);
  win::Tutamak ana_is_parcacigi(pi.hThread);
  if (!::AssignProcessToJobObject(is.get(), surec.get())) {
    const DWORD kod = ::GetLastError();
    ::TerminateProcess(surec.get(), 1);
    return basarisiz(HataTuru::sistem, kod);
  }
  ::ResumeThread(ana_is_parcacigi.get());
  // Our copies of the write ends go, so the readers see the end once the tool's are gone.
  cikti.yaz.sifirla();
  hata.yaz.sifirla();
  bos.sifirla();

  Sonuc sonuc;
  sonuc.kodlama = utf8 ? Kodlama::utf8 : Kodlama::sistem;
  std::thread cikti_okuyucu(oku, cikti.oku.get(), std::ref(sonuc.cikti));
  std::thread hata_okuyucu(oku, hata.oku.get(), std::ref(sonuc.hata_ciktisi));
  const auto ms = zaman_asimi.count() < 0 ? 0 : zaman_asimi.count();
  const DWORD bekleme = ms >= static_cast<long long>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(ms);
  const DWORD r = ::WaitForSingleObject(surec.get(), bekleme);
  // Ending the job also ends a helper the tool left behind holding the pipes, so the readers
  // never wait on it.
  ::TerminateJobObject(is.get(), 1);
  cikti_okuyucu.join();
  hata_okuyucu.join();

  if (r == WAIT_TIMEOUT) {
    ::WaitForSingleObject(surec.get(), 5000);
    Sonuc s;
    s.cikis_kodu = 1;
    s.hata = HataTuru::zaman_asimi;
    s.hata_metni = ms % 1000 == 0 ? "timed out after " + std::to_string(ms / 1000) + " seconds"
                                  : "timed out after " + std::to_string(ms) + " ms";
    return s;
  }
  if (r != WAIT_OBJECT_0) return basarisiz(HataTuru::sistem, ::GetLastError());
  DWORD kod = 1;
  if (!::GetExitCodeProcess(surec.get(), &kod)) return basarisiz(HataTuru::sistem, ::GetLastError());
  sonuc.cikis_kodu = static_cast<int>(kod);
  return sonuc;
}

}  // namespace norvasta::platform::arac
