/*
 * Encodes and decodes the bodies of the card's own controls: the MIDI map's requests and answers
 * and the meter report. Each is built with wire::Writer and read with wire::Reader. Every decoder
 * reads all its fields first and then checks the reader and the values together, so one bad field
 * refuses the whole body. Text fields share PutControlText and GetControlText, and dB levels share
 * PutDb and GetDb.
 */
#include "cardmodel/CardControl.h"

#include <algorithm>
#include <cmath>

#include "platform/driver/ServiceProtocol.h"

namespace drv {

namespace {

constexpr float kDbUnit = 100.0f;  // levels travel in 0.01 dB

void PutDb(wire::Writer& w, float db) {
  // Rounds to the nearest 0.01 dB and clamps to the i16 range before the cast. So -120 dB travels
  // as -12000, and -400 dB travels as -32768 and reads back as -327.68.
  const float units = std::clamp(std::round(db * kDbUnit), -32768.0f, 32767.0f);
  w.U16(static_cast<std::uint16_t>(static_cast<std::int16_t>(units)));
}

float GetDb(wire::Reader& r) {
  // The u16 is read back as signed, so 0xD120 becomes -12000 and so -120.0 dB.
  return static_cast<float>(static_cast<std::int16_t>(r.U16())) / kDbUnit;
}

}  // namespace

void PutControlText(wire::Writer& w, const std::string& text, std::size_t limit) {
  // A longer text is cut at `limit`, so the size word always matches the bytes written after it.
  const std::size_t size = std::min(text.size(), limit);
  w.U16(static_cast<std::uint16_t>(size));
  w.Raw(text.data(), size);
}

std::optional<std::string> GetControlText(wire::Reader& r, std::optional<std::size_t> limit) {
  const std::uint16_t size = r.U16();
  const auto bytes = r.Bytes(size);
  if (!r.Ok() || (limit && size > *limit)) return std::nullopt;
  return std::string(bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> EncodeMidiRequest(const MidiRequest& request) {
  wire::Writer w;
  // The request carries the kControlMidi byte in front, while DecodeMidiRequest takes the body
  // after it; an answer has no such byte.
  w.U8(kControlMidi);
  w.U8(request.op);
  w.U32(request.ticket);
  PutControlText(w, request.text, kMaxMidiText);
  return w.Data();
}

std::optional<MidiRequest> DecodeMidiRequest(std::span<const std::uint8_t> bytes) {
  wire::Reader r(bytes);
  MidiRequest request;
  const std::uint8_t op = r.U8();
  request.ticket = r.U32();
  auto text = GetControlText(r);
  // Only ops from kMidiLearn (1) to kMidiForget (5) pass; 0 or 6 gives nullopt.
  if (!text || !r.Done() || op < kMidiLearn || op > kMidiForget) return std::nullopt;
  request.op = static_cast<MidiOp>(op);
  request.text = std::move(*text);
  return request;
}

std::vector<std::uint8_t> EncodeMidiAnswer(const MidiAnswer& answer) {
  wire::Writer w;
  w.U8(static_cast<std::uint8_t>(answer.status));
  w.U32(answer.ticket);
  PutControlText(w, answer.text, kMaxMidiText);
  return w.Data();
}

std::optional<MidiAnswer> DecodeMidiAnswer(std::span<const std::uint8_t> bytes) {
  wire::Reader r(bytes);
  MidiAnswer answer;
  const std::uint8_t status = r.U8();
  answer.ticket = r.U32();
  auto text = GetControlText(r);
  if (!text || !r.Done() || status > std::uint8_t(MidiStatus::kMistake)) return std::nullopt;
  answer.status = static_cast<MidiStatus>(status);
  answer.text = std::move(*text);
  return answer;
}

std::vector<std::uint8_t> EncodeMeterReport(const MeterReport& report) {
  wire::Writer w;
  w.U8(report.sounding ? 1 : 0);
  if (!report.sounding) return w.Data();
  w.U32(report.sampleRate);
  w.U32(report.window);
  // The count byte and the loop both stop at kMeterPointIds, so extra points are dropped and the
  // count matches what follows. Each point takes 9 bytes, so two points make a 28-byte report.
  w.U8(static_cast<std::uint8_t>(std::min<std::size_t>(report.points.size(), kMeterPointIds)));
  for (std::size_t i = 0; i < report.points.size() && i < kMeterPointIds; ++i) {
    const MeterLevels& p = report.points[i];
    w.U8(p.point);
    for (float db : {p.peakDb[0], p.peakDb[1], p.rmsDb[0], p.rmsDb[1]}) PutDb(w, db);
  }
  return w.Data();
}

std::optional<MeterReport> DecodeMeterReport(std::span<const std::uint8_t> bytes) {
  wire::Reader r(bytes);
  MeterReport report;
  report.sounding = r.U8() != 0;
  if (report.sounding) {
    report.sampleRate = r.U32();
    report.window = r.U32();
    const std::uint8_t count = r.U8();
    for (std::uint8_t i = 0; i < count && r.Ok(); ++i) {
      MeterLevels p;
      p.point = r.U8();
      // A braced list evaluates its elements left to right, so the left level is read before the
      // right.
      p.peakDb = {GetDb(r), GetDb(r)};
      p.rmsDb = {GetDb(r), GetDb(r)};
      // A point id of 14 or more names no meter point and refuses the whole report.
      if (p.point >= kMeterPointIds) return std::nullopt;
      report.points.push_back(p);
    }
  }
  if (!r.Done()) return std::nullopt;
  return report;
}

}  // namespace drv
