// The codec's mixer calls with random handles, shapes and values from two
// programs: nothing may crash, and every control keeps its number of values.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "card/CodecMixer.h"

namespace {

// Takes numbers off the input; zeros once it is used up.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), left_(size) {}
  bool Empty() const { return left_ == 0; }
  std::uint8_t U8() {
    if (left_ == 0) return 0;
    --left_;
    return *data_++;
  }
  // Reads four bytes, most significant first: 01 02 03 04 gives 0x01020304; bytes past the end
  // count as zero, so a lone AB gives 0xAB000000.
  std::uint32_t U32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | U8();
    return v;
  }

 private:
  const std::uint8_t* data_;
  std::size_t left_;
};

// One byte picks a count from 0 to 9; before each value a selector byte below 128 takes a single
// byte as the value, otherwise four bytes.
std::vector<mix::DWORD> Values(Bytes& in) {
  std::vector<mix::DWORD> values(in.U8() % 10);
  for (auto& v : values) v = in.U8() < 128 ? in.U8() : in.U32();
  return values;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  card::CodecMixer mixer;
  std::vector<std::size_t> shapes;
  // The value count of each control is taken before any call, for the final check.
  for (const auto& c : mixer.Controls()) shapes.push_back(c.values.size());
  // Two fixed handles to start with; each handle Open returns is added, so later steps can pick it
  // too.
  std::vector<mix::HMIXER> handles{0, 0x2000};
  Bytes in(data, size);
  // Each step reads at least one byte while any are left, so the loop always ends.
  while (!in.Empty()) {
    const int session = in.U8() % 3;
    const mix::HMIXER handle = handles[in.U8() % handles.size()];
    switch (in.U8() % 7) {
      case 0:
        handles.push_back(mixer.Open(session, in.U8()));
        break;
      case 1:
        mixer.Close(session, handle);
        break;
      case 2: {
        mix::DWORD id = in.U8() % 24, channels = in.U8() % 4, items = in.U8() % 6;
        mixer.SetDetails(session, handle, id, channels, items, Values(in));
        break;
      }
      case 3: {
        mix::DWORD id = in.U8() % 24, channels = in.U8() % 4, items = in.U8() % 6;
        std::vector<mix::DWORD> values;
        if (mixer.GetDetails(session, handle, id, channels, items, values) ==
            mix::MMSYSERR_NOERROR) {
          // On success there must be one value per channel per item, with zero items counting as
          // one: 3 channels and 0 items give 3 values, 3 and 4 give 12.
          Check(values.size() == std::size_t{channels} * (items > 0 ? items : 1));
        }
        break;
      }
      case 4: {
        mix::MIXERLINEA line;
        line.dwDestination = in.U8() % 6;
        line.dwSource = in.U8() % 8;
        line.dwLineID = in.U32();
        mixer.LineInfo(session, handle, in.U8() % 5, line);
        break;
      }
      case 5: {
        std::vector<mix::MIXERCONTROLA> controls;
        mixer.LineControls(session, handle, in.U32(), controls);
        break;
      }
      case 6:
        mixer.StoreValues(in.U8() % 24, Values(in));
        break;
    }
  }
  // Whatever calls were made, every control must still hold its starting number of values.
  for (std::size_t i = 0; i < shapes.size(); ++i)
    Check(mixer.Controls()[i].values.size() == shapes[i]);
  return 0;
}
