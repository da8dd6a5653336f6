// The settings store's file reader: any bytes as registry.ini, then the
// reads the console makes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/registry/Registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A fresh name for every input: the store caches files by name.
  static int count = 0;
  static const std::string folder = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  const std::string path = folder + "/faderon-fuzz-registry-" + std::to_string(::getpid()) + "-" +
                           std::to_string(count++) + ".ini";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  for (reg::THKey root : {reg::HKEY_CURRENT_USER, reg::HKEY_LOCAL_MACHINE}) {
    reg::TRegistry store(path);
    store.RootKey = root;
    if (!store.OpenKeyReadOnly("\\SOFTWARE\\RQ\\VRX Faderon\\Last")) continue;
    store.ReadString("Skin");
    store.ReadBinaryData("Pos", 16);
    store.ValueExists("Solo");
  }
  std::remove(path.c_str());
  return 0;
}
