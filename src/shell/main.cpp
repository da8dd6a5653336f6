// faderon: the mixer console. Runs the start-up checks, then the window.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "card/EmbeddedCard.h"
#include "device/ServiceKeeper.h"
#include "platform/driver/DriverProtocol.h"
#include "platform/driver/ServiceClient.h"
#include "platform/driver/Transport.h"
#include "platform/shell/Desktop.h"
#include "platform/shell/FileWatch.h"
#include "platform/shell/SingleInstance.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "shell/Faderon_main.h"
#include "shell/Previnst2.h"
#include "shell/ScreenScale.h"
#include "shell/Startup.h"

namespace {

using faderon::TStartupMessageType;

// A short-lived driver link: open, read the card-information record, close.
std::optional<std::uint8_t> ProbeCardModel() {
  device::TVrx64 probe;
  if (!probe.Open()) return std::nullopt;
  device::CardInfoRecord info{};
  probe.GetCardInfo(info);
  return info[drv::kInfoModel];
}

// Reading and decoding the skin takes about as long as the other checks
// together: the skin of the last run is loaded beside the application's
// start, and handed over when the checks come to that file.
class SkinPrefetch {
 public:
  SkinPrefetch() {
    gdi::PrepareLoadingOnOtherThreads();
    loading_ = std::async(std::launch::async, [] {
      reg::TRegistry registry;
      const std::string path =
          faderon::FindSkin(desktop::UserDataDirectory(), desktop::ProgramDirectory(),
                            faderon::ReadSkinName(registry));
      return Loaded{path, faderon::LoadSkin(path)};
    });
  }

  // Until it is done: the application may be made again meanwhile.
  void Wait() {
    if (loading_.valid()) loading_.wait();
  }

  std::unique_ptr<gdi::TBitmap> Take(const std::string& path) {
    if (loading_.valid()) {
      Loaded loaded = loading_.get();
      if (loaded.path == path) return std::move(loaded.skin);
    }
    return faderon::LoadSkin(path);
  }

 private:
  struct Loaded {
    std::string path;
    std::unique_ptr<gdi::TBitmap> skin;
  };
  std::future<Loaded> loading_;
};

faderon::TStartupServices DesktopServices(SkinPrefetch& prefetch, const std::string& file,
                                          std::string& refused) {
  faderon::TStartupServices s;
  // A file given to a later start is loaded by the running console, which
  // says whether it took it.
  s.AlreadyRunning = [file, &refused] { return faderon::AlreadyRunning(true, file, &refused); };
  s.BitsPerPixel = [] { return desktop::GetDeviceCaps(desktop::BITSPIXEL); };
  s.CardModel = ProbeCardModel;
  s.AddFontResource = [](const std::string& path) { return gdi::AddFontResource(path); };
  s.Registry = [] { return std::make_unique<reg::TRegistry>(); };
  s.ShowMessage = [](const std::string& text, TStartupMessageType type) {
    vcl::MessageDlg(text,
                    type == TStartupMessageType::mtError ? vcl::TMsgDlgType::mtError
                                                         : vcl::TMsgDlgType::mtInformation,
                    vcl::mbOK);
  };
  s.ProgramDir = desktop::ProgramDirectory();
  s.UserDir = desktop::UserDataDirectory();
  s.LoadSkin = [&prefetch](const std::string& path) { return prefetch.Take(path); };
  return s;
}

// The card service's messages (notifications, mixer changes) are read by
// the event loop as they arrive. When the service goes away the window is
// told, a timer tries quietly to join a new one, and the window is told again
// once it has.
class CardServiceWatch {
 public:
  CardServiceWatch(drv::ServiceClient& client, win::HWND window)
      : client_(client),
        window_(window),
        keeper_(client, {[this] { OnLost(); }, [this] { Tell(true); }}) {
    retry_.SetEnabled(false);
    retry_.SetInterval(kRetryMs);
    retry_.OnTimer = [this](vcl::TObject*) { Retry(); };
    if (client_.Connected()) Watch();
  }
  ~CardServiceWatch() { Unwatch(); }
  CardServiceWatch(const CardServiceWatch&) = delete;
  CardServiceWatch& operator=(const CardServiceWatch&) = delete;

 private:
  static constexpr unsigned kRetryMs = 1000;
  void Watch() {
    watch_ = vcl::Application().WatchReadable(client_.Fd(), [this] { keeper_.Pump(); });
  }
  void Unwatch() {
    if (watch_ >= 0) vcl::Application().Unwatch(watch_);
    watch_ = -1;
  }
  // Called from inside whatever noticed the loss: only take note.
  void OnLost() {
    Unwatch();
    retry_.SetEnabled(true);
    Tell(false);
  }
  void Retry() {
    if (!keeper_.TryReconnect()) return;
    retry_.SetEnabled(false);
    Watch();
  }
  void Tell(bool back) { win::PostMessage(window_, win::WM_VRX_SERVICE, back ? 1 : 0, 0); }

  drv::ServiceClient& client_;
  win::HWND window_;
  device::TServiceKeeper keeper_;
  vcl::TTimer retry_;
  int watch_ = -1;
};

// A console that found no service at start runs on its card of its own and
// says so. It watches for the service's socket and, when a service answers
// there, moves onto it as it joins a service that restarted: every link made
// again, the face read from the new card, and the user told once.
class PrivateCardWatch {
 public:
  explicit PrivateCardWatch(win::HWND window)
      : window_(window), socketWatch_(drv::DefaultSocketPath(), [this] { Changed(); }) {
    retry_.SetEnabled(false);
    retry_.SetInterval(kRetryMs);
    retry_.OnTimer = [this](vcl::TObject*) { TryJoin(); };
    win::PostMessage(window_, win::WM_VRX_SERVICE, 2, 0);
  }
  PrivateCardWatch(const PrivateCardWatch&) = delete;
  PrivateCardWatch& operator=(const PrivateCardWatch&) = delete;

  // Set once the service is joined; the watch is then done.
  std::function<void(drv::ServiceClient&)> OnJoined;

 private:
  static constexpr unsigned kRetryMs = 250;
  // A service that has just made its socket may not answer yet: a few more
  // tries follow a change before the watch waits for the next one.
  static constexpr int kRetries = 20;

  void Changed() {
    tries_ = 0;
    TryJoin();
  }
  void TryJoin() {
    if (joined_) return;
    if (!drv::JoinService()) {
      retry_.SetEnabled(++tries_ < kRetries);
      return;
    }
    joined_ = true;
    retry_.SetEnabled(false);
    drv::ServiceClient& client = *drv::SharedServiceClient();
    std::fprintf(stderr, "faderon: the card service at %s answers; the console now runs on it\n",
                 client.Path().c_str());
    device::RelinkAll();
    win::PostMessage(window_, win::WM_VRX_SERVICE, 1, 0);
    if (OnJoined) OnJoined(client);
  }

  win::HWND window_;
  desktop::TFileWatch socketWatch_;
  vcl::TTimer retry_;
  int tries_ = 0;
  bool joined_ = false;
};

int RunConsole(faderon::TStartupOutcome started, const faderon::TStartupServices& services,
               faderon::TCommandLine line) {
  vcl::TApplication& app = vcl::Application();
  faderon::TConsoleSetup setup{services.ProgramDir, started.skinName, std::move(line.args), {},
                               services.UserDir,    line.meters};
  faderon::TfrmMain form(std::move(started.skin), std::move(setup));
  app.MainForm = &form;
  std::unique_ptr<CardServiceWatch> serviceWatch;
  std::unique_ptr<PrivateCardWatch> privateWatch;
  if (drv::ServiceClient* client = drv::SharedServiceClient()) {
    serviceWatch = std::make_unique<CardServiceWatch>(*client, form.Handle());
  } else if (drv::MayJoinService()) {
    privateWatch = std::make_unique<PrivateCardWatch>(form.Handle());
    privateWatch->OnJoined = [&serviceWatch, &form](drv::ServiceClient& client) {
      serviceWatch = std::make_unique<CardServiceWatch>(client, form.Handle());
    };
  }
  desktop::SetActivateHandler([&form](const std::string& file, const desktop::AnswerStart& answer) {
    form.OpenFromAnotherStart(file, answer);
  });
  form.Show();
  app.Run();
  desktop::SetActivateHandler(nullptr);
  app.MainForm = nullptr;
  return 0;
}

constexpr const char* kUsage =
    "usage: faderon [--scale N] [--meters] [FILE.fdn]\n"
    "  FILE.fdn    a settings file to load into the card at start\n"
    "  --meters    open the meter bridge (also MENU > Meters)\n"
    "  --scale N   draw the console N screen pixels per pixel (1 to 4); without it\n"
    "              the Scale value of the settings store, else the screen's dpi\n"
    "              (Xft.dpi) decides: 144 and 192 dpi give 2, 288 gives 3\n"
    "  --help      print this help and end\n"
    "  --version   print the version and end\n";

// The screen scale as the window is made: the option, else the store, else
// the dpi. A scale other than 1 makes the application again: the skin loaded
// beside it is waited for first.
vcl::TScaleChoice ScaleChoice(std::optional<int> option, SkinPrefetch& skin) {
  return [option, &skin](int dpi) {
    reg::TRegistry registry;
    const std::optional<int> stored = faderon::ReadStoredScale(
        registry,
        [](const std::string& why) { std::fprintf(stderr, "faderon: %s\n", why.c_str()); });
    const int scale = faderon::ChooseScale(option, stored, dpi);
    if (scale != 1) skin.Wait();
    return scale;
  };
}

// Help and version need no display: answered before the application starts.
std::optional<int> AnswerInformationOption(int argc, char** argv) {
  if (argc != 2) return std::nullopt;
  const std::string_view option = argv[1];
  if (option == "--help" || option == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (option == "--version") {
    std::printf("faderon %s\n", FADERON_VERSION);
    return 0;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<int> answered = AnswerInformationOption(argc, argv)) return *answered;
  const faderon::TCommandLine line =
      faderon::ParseCommandLine({argv + std::min(argc, 1), argv + argc});
  if (!line.error.empty()) {
    std::fprintf(stderr, "faderon: %s\nTry 'faderon --help'.\n", line.error.c_str());
    return 2;
  }
  if (const std::string missing = desktop::MissingDisplay(); !missing.empty()) {
    std::fprintf(stderr, "faderon: no display to open the window on (%s)\n", missing.c_str());
    return 1;
  }
  SkinPrefetch skin;
  vcl::TApplication::Initialize(argc, argv, ScaleChoice(line.scale, skin));
  vcl::Application().Title = faderon::kApplicationTitle;
  card::OfferEmbeddedCard();
  // Qt has taken its own options out of argv by now.
  faderon::TCommandLine given = faderon::ParseCommandLine({argv + std::min(argc, 1), argv + argc});
  const std::vector<std::string> args = given.args;
  std::string handedFileRefused;
  const faderon::TStartupServices services =
      DesktopServices(skin, args.empty() ? std::string() : args.front(), handedFileRefused);
  faderon::TStartupOutcome started = faderon::RunStartupChecks(services);
  int status = 0;
  if (!started.refusal) {
    status = RunConsole(std::move(started), services, std::move(given));
  } else if (*started.refusal != faderon::TRefusal::AlreadyRunning) {
    status = 1;
  } else if (!handedFileRefused.empty()) {
    std::fprintf(stderr, "faderon: the running console refused %s\n", handedFileRefused.c_str());
    status = 1;
  }
  vcl::TApplication::Finalize();
  return status;
}
