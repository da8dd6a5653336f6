// faderon: the mixer console. Runs the start-up checks, then the window.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "card/EmbeddedCard.h"
#include "console/Faderon_main.h"
#include "platform/driver/ServiceClient.h"
#include "platform/driver/Transport.h"
#include "platform/shell/Desktop.h"
#include "platform/shell/SingleInstance.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "shell/Previnst2.h"
#include "shell/Startup.h"

namespace {

using faderon::TStartupMessageType;

constexpr int kCardModelOffset = 4;

// A short-lived driver link: open, read the card-information record, close.
std::optional<std::uint8_t> ProbeCardModel() {
  device::TVrx64 probe;
  if (!probe.Open()) return std::nullopt;
  device::CardInfoRecord info{};
  probe.GetCardInfo(info);
  return info[kCardModelOffset];
}

faderon::TStartupServices DesktopServices() {
  faderon::TStartupServices s;
  s.AlreadyRunning = [] { return faderon::AlreadyRunning(true); };
  s.BitsPerPixel = [] { return desktop::GetDeviceCaps(desktop::BITSPIXEL); };
  s.LogicalDpiX = [] { return desktop::GetDeviceCaps(desktop::LOGPIXELSX); };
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
  return s;
}

// The card service's messages (notifications, mixer changes) are read by
// the event loop as they arrive; a lost service stops the watch.
void WatchCardService() {
  drv::ServiceClient* client = drv::SharedServiceClient();
  if (client == nullptr || !client->Connected()) return;
  auto watch = std::make_shared<int>(-1);
  *watch = vcl::Application().WatchReadable(client->Fd(), [client, watch] {
    client->PumpIncoming();
    if (!client->Connected()) vcl::Application().Unwatch(*watch);
  });
}

int RunConsole(faderon::TStartupOutcome started, const faderon::TStartupServices& services,
               std::vector<std::string> args) {
  vcl::TApplication& app = vcl::Application();
  faderon::TConsoleSetup setup{services.ProgramDir, started.skinName, std::move(args), {}};
  faderon::TfrmMain form(std::move(started.skin), std::move(setup));
  app.MainForm = &form;
  WatchCardService();
  desktop::SetActivateHandler([&form] { form.BringForward(); });
  form.Show();
  app.Run();
  desktop::SetActivateHandler(nullptr);
  app.MainForm = nullptr;
  return 0;
}

constexpr const char* kUsage =
    "usage: faderon [FILE.fdn]\n"
    "  FILE.fdn    a settings file to load into the card at start\n"
    "  --help      print this help and end\n"
    "  --version   print the version and end\n";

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
  vcl::TApplication::Initialize(argc, argv);
  vcl::Application().Title = faderon::kApplicationTitle;
  card::InstallEmbeddedCard();
  const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  const faderon::TStartupServices services = DesktopServices();
  faderon::TStartupOutcome started = faderon::RunStartupChecks(services);
  int status = 0;
  if (!started.refusal) {
    status = RunConsole(std::move(started), services, args);
  } else if (*started.refusal != faderon::TRefusal::AlreadyRunning) {
    status = 1;
  }
  vcl::TApplication::Finalize();
  return status;
}
