// SPDX-License-Identifier: GPL-3.0-or-later
// The fast number texts against the exact reference. Bytes 0 to 7 are a double (or bytes 0 to 3
// a single, widened); byte 8 says how (bit 0: the decimals, bit 1: a single); byte 9, when
// there, is the decimal separator (0 for none). Bytes 0 to 3 are also an integer for "%d".

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "tools/NumberTextReference.h"
#include "fuzz/FuzzCheck.h"
#include "presentation/NumberText.h"
#include "weather/FloatingPoint.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  weather::ApplyFloatingPointSettings();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  std::uint8_t Bytes[10] = {};
  std::memcpy(Bytes, Data, Size < sizeof Bytes ? Size : sizeof Bytes);
  const int Decimals = Bytes[8] & 1;
  double Value;
  if (Bytes[8] & 2) {
    float Single;
    std::memcpy(&Single, Bytes, sizeof Single);
    Value = static_cast<double>(Single);
  } else {
    std::memcpy(&Value, Bytes, sizeof Value);
  }
  const std::string Separator = Size < 10       ? std::string(".")
                                : Bytes[9] == 0 ? std::string()
                                                : std::string(1, static_cast<char>(Bytes[9]));

  // Buffers of exactly the room the functions ask for, so that the sanitizer sees any overrun.
  const std::unique_ptr<char[]> Fixed(new char[presentation::MaxFixedTextLength]);
  const char* FixedEnd = presentation::AppendFixedText(Fixed.get(), Value, Decimals, Separator);
  const std::string Fast(Fixed.get(), static_cast<std::size_t>(FixedEnd - Fixed.get()));
  const std::string Reference = bench::ReferenceFixedText(Value, Decimals, Separator);
  if (Fast != Reference)
    std::fprintf(stderr, "fast \"%s\", reference \"%s\"\n", Fast.c_str(), Reference.c_str());
  FUZZ_CHECK(Fast == Reference, "the fast fixed-point text differs from the reference");
  FUZZ_CHECK(presentation::FixedText(Value, Decimals, Separator) == Fast,
             "FixedText differs from AppendFixedText");

  std::int32_t Integer;
  std::memcpy(&Integer, Bytes, sizeof Integer);
  const std::unique_ptr<char[]> Digits(new char[presentation::MaxIntegerTextLength]);
  const char* DigitsEnd = presentation::AppendIntegerText(Digits.get(), Integer);
  FUZZ_CHECK(std::string(Digits.get(), static_cast<std::size_t>(DigitsEnd - Digits.get())) ==
                 std::to_string(Integer),
             "the integer text differs from its decimal digits");
  return 0;
}
