// SPDX-License-Identifier: GPL-3.0-or-later
#include "presentation/RecordValues.h"

#include <bit>
#include <cmath>
#include <limits>
#include <optional>

#include "weather/FloatBits.h"
#include "weather/MathErrors.h"
#include "weather/Weather.h"

namespace presentation {

namespace {

using history::THistoryRecord;

const float NoValue = std::bit_cast<float>(NoValueBits);

// The km/h of the speed at Offset, when it is a number and the grid shows it.
std::optional<double> ShownKmh(const THistoryRecord& Record, std::size_t Offset) {
  const std::uint32_t Bits = Record.SingleBitsAt(Offset);
  if (weather::IsNanSingle(Bits)) return std::nullopt;
  const double Kmh = weather::MsToKmh(std::bit_cast<float>(Bits));
  if (weather::WindAboveLimit(Kmh)) return std::nullopt;
  return Kmh;
}

}  // namespace

float ToSingle(double Value) {
  // The tests on the bits and the bound come first: narrowing a larger double would overflow.
  if (!weather::IsFinite(Value) || std::fabs(Value) > std::numeric_limits<float>::max()) {
    return NoValue;
  }
  return static_cast<float>(Value);
}

float StoredValue(const THistoryRecord& Record, std::size_t Offset) {
  const std::uint32_t Bits = Record.SingleBitsAt(Offset);
  return weather::IsFiniteSingle(Bits) ? std::bit_cast<float>(Bits) : NoValue;
}

float DewPointValue(const THistoryRecord& Record) {
  // Inputs with which the derivation can only fail or give a value that is not finite (a
  // humidity of zero or less, a value not finite) are passed over without it, so that a file
  // full of them costs no exceptions.
  const std::uint32_t TempBits = Record.SingleBitsAt(THistoryRecord::OffsetTempOutdoor);
  const std::uint32_t HumidityBits = Record.SingleBitsAt(THistoryRecord::OffsetHumidityOutdoor);
  if (!weather::IsFiniteSingle(TempBits) || !weather::IsFiniteSingle(HumidityBits)) return NoValue;
  const float Humidity = std::bit_cast<float>(HumidityBits);
  if (!(Humidity > 0.0f)) return NoValue;
  try {
    return ToSingle(weather::DewPoint(std::bit_cast<float>(TempBits), Humidity));
  } catch (const weather::EMathError&) {
    return NoValue;
  }
}

float WindChillValue(const THistoryRecord& Record) {
  const std::uint32_t TempBits = Record.SingleBitsAt(THistoryRecord::OffsetTempOutdoor);
  if (!weather::IsFiniteSingle(TempBits)) return NoValue;
  const std::optional<double> Speed = ShownKmh(Record, THistoryRecord::OffsetWindSpeed);
  if (!Speed) return NoValue;
  try {
    return ToSingle(weather::WindChill(std::bit_cast<float>(TempBits), *Speed));
  } catch (const weather::EMathError&) {
    return NoValue;
  }
}

float WindSpeedValue(const THistoryRecord& Record) {
  const std::optional<double> Speed = ShownKmh(Record, THistoryRecord::OffsetWindSpeed);
  return Speed ? ToSingle(*Speed) : NoValue;
}

float GustValue(const THistoryRecord& Record) {
  const std::optional<double> Gust = ShownKmh(Record, THistoryRecord::OffsetWindGust);
  return Gust ? ToSingle(*Gust) : NoValue;
}

float WindDirectionValue(const THistoryRecord& Record) {
  if (!ShownKmh(Record, THistoryRecord::OffsetWindSpeed)) return NoValue;
  return ToSingle(weather::SectorToDegrees(Record.WindDirection()));
}

}  // namespace presentation
