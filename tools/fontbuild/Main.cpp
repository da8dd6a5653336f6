// fontbuild <source.txt> <output.fon>: builds the console's bitmap font file
// from its text source.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "FonWriter.h"
#include "FontSource.h"

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Written beside the target and renamed, so a failed run leaves no half file.
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + temp);
  }
  std::filesystem::rename(temp, path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: fontbuild <source.txt> <output.fon>\n";
    return 2;
  }
  try {
    const auto font = fontbuild::ParseFontSource(ReadText(argv[1]));
    WriteFile(argv[2], fontbuild::BuildFon(font));
  } catch (const fontbuild::SourceError& e) {
    std::cerr << argv[1] << ": " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "fontbuild: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
