// faderon-skin: tools for skin makers.
//   faderon-skin check SKIN.bmp      check a bitmap against the skin geometry
//   faderon-skin template OUT.bmp    write a labelled template bitmap
//   faderon-skin render SKIN.bmp OUT.png   the console with every control, headless
//   faderon-skin --help
// Exit status: 0 fine, 1 a defect or a file that cannot be read or written,
// 2 bad arguments.
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "faderon-skin/SkinRender.h"
#include "faderon-skin/SkinTemplate.h"
#include "platform/gdi/Gdi.h"
#include "platform/shell/Desktop.h"
#include "skin/SkinCheck.h"

namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

struct Context {
  std::filesystem::path programDir;  // holds Resources/ and Skins/
};

// Prints every finding, then a verdict. Only a defect makes the exit status 1; notes alone still
// exit 0.
int Check(std::span<char* const> args, const Context&) {
  const std::string path = args[0];
  gdi::TBitmap picture;
  try {
    picture.LoadFromFile(path);
  } catch (const gdi::EGdiError& e) {
    std::fprintf(stderr, "faderon-skin: %s\n", e.what());
    return kFailed;
  }
  const auto findings = skin::CheckSkin(picture);
  for (const auto& f : findings)
    std::printf("%s: %s: %s\n", path.c_str(),
                f.severity == skin::Severity::Defect ? "defect" : "note", f.text.c_str());
  const bool bad = skin::HasDefect(findings);
  std::printf("%s: %s\n", path.c_str(), bad ? "not a usable skin" : "fits the skin geometry");
  return bad ? kFailed : kOk;
}

int Template(std::span<char* const> args, const Context& context) {
  // The font is registered before painting and removed right after, whether or not saving
  // succeeds.
  const std::string font = (context.programDir / "Resources" / "ttfonts.fon").string();
  const bool withText = gdi::AddFontResource(font) > 0;
  // Without the font the template is still painted without labels and saved, and the command can
  // still exit 0.
  if (!withText)
    std::fprintf(stderr, "faderon-skin: the console font %s did not load; labels are left out\n",
                 font.c_str());
  gdi::TBitmap picture;
  skintool::PaintTemplate(picture, withText);
  if (withText) gdi::RemoveFontResource(font);
  try {
    picture.SaveToFile(args[0]);
  } catch (const gdi::EGdiError& e) {
    std::fprintf(stderr, "faderon-skin: %s\n", e.what());
    return kFailed;
  }
  // The legend is printed only after the picture was saved.
  for (const auto& line : skintool::TemplateLegend()) std::printf("%s\n", line.c_str());
  return kOk;
}

int Render(std::span<char* const> args, const Context&) {
  std::string error;
  if (!skintool::RenderConsoleFace(args[0], args[1], &error)) {
    std::fprintf(stderr, "faderon-skin: %s\n", error.c_str());
    return kFailed;
  }
  std::printf("%s: the console with %s\n", args[1], args[0]);
  return kOk;
}

struct Command {
  std::string_view name;
  std::string_view arguments;
  std::string_view purpose;
  // main checks the argument count against minArgs and maxArgs before calling run, so run may
  // index args up to minArgs-1.
  std::size_t minArgs;
  std::size_t maxArgs;
  int (*run)(std::span<char* const>, const Context&);
};

constexpr Command kCommands[] = {
    {"check", "SKIN.bmp", "check a bitmap against the skin geometry", 1, 1, Check},
    {"template", "OUT.bmp", "write a labelled template bitmap for skin artists", 1, 1, Template},
    {"render", "SKIN.bmp OUT.png", "draw the console with every control, without a display", 2, 2,
     Render},
};

void PrintUsage(std::FILE* to) {
  std::fprintf(to, "usage:\n");
  for (const Command& c : kCommands)
    std::fprintf(to, "  faderon-skin %.*s %.*s\n      %.*s\n", int(c.name.size()), c.name.data(),
                 int(c.arguments.size()), c.arguments.data(), int(c.purpose.size()),
                 c.purpose.data());
  std::fprintf(to, "  faderon-skin --help\n      print this help\n");
}

int Usage() {
  PrintUsage(stderr);
  return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  // --help and -h count only as the sole argument; with more arguments they fall through to
  // command lookup and end in Usage with status 2.
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    PrintUsage(stdout);
    return kOk;
  }
  // args leaves out the program name and the command word.
  const std::span<char* const> args(argv + 2, static_cast<std::size_t>(argc - 2));
  const Context context{desktop::ProgramDirectory()};
  for (const Command& c : kCommands)
    if (c.name == argv[1]) {
      if (args.size() < c.minArgs || args.size() > c.maxArgs) return Usage();
      return c.run(args, context);
    }
  // An unknown command prints the usage to stderr and exits with 2.
  return Usage();
}
