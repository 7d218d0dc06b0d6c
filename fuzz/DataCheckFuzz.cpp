// SPDX-License-Identifier: GPL-3.0-or-later
// Any records through the data check. Byte 0 chooses the block size the records are handed over
// in, byte 1 which limits are changed; the rest are the records (a trailing partial record is
// ignored). No error may be thrown and no fault flag left pending; the findings come in record,
// rule and field order, hand over the right records, and are the same whatever the blocks; a
// record has a "cannot be shown" finding exactly when its texts fail; every finding has its
// texts; and a clean keeps exactly the records without removable findings of its rules.

#include <algorithm>
#include <cfenv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "datacheck/DataCheck.h"
#include "fuzz/FuzzCheck.h"
#include "history/HistoryRecord.h"
#include "presentation/RecordTexts.h"
#include "weather/FloatingPoint.h"
#include "weather/MathErrors.h"

namespace {

using datacheck::TFinding;
using history::THistoryRecord;

// A fixed time in place of the clock, so that an input gives the same findings on every run.
constexpr double Now = 46000.5;

bool SameBits(const TFinding& A, const TFinding& B) {
  return A.RecordNumber == B.RecordNumber && A.Rule == B.Rule && A.Field == B.Field &&
         A.Problem == B.Problem && std::memcmp(&A.Value, &B.Value, sizeof A.Value) == 0 &&
         std::memcmp(&A.Reference, &B.Reference, sizeof A.Reference) == 0 &&
         A.ReferenceRecord == B.ReferenceRecord &&
         std::memcmp(&A.ReferenceAfter, &B.ReferenceAfter, sizeof A.ReferenceAfter) == 0 &&
         A.ReferenceAfterRecord == B.ReferenceAfterRecord;
}

// The time rule's judgement of Records, handed over BlockSize records at a time.
datacheck::TTimeVerdict OrderOf(std::span<const THistoryRecord> Records, std::size_t BlockSize,
                                const datacheck::TCheckLimits& Limits) {
  datacheck::TTimeOrder Order(Limits, Now);
  for (std::size_t Begin = 0; Begin < Records.size(); Begin += BlockSize) {
    Order.Add(Records.subspan(Begin, std::min(BlockSize, Records.size() - Begin)),
              static_cast<std::int32_t>(Begin + 1));
  }
  return Order.Judge();
}

// Each of the low seven bits changes one limit and leaves the others at their defaults, so changes
// combine: 9 is 1 + 8 and sets both GapDays and SpikeTemp. The top bit is not read.
datacheck::TCheckLimits LimitsOf(std::uint8_t Choice) {
  datacheck::TCheckLimits Limits;
  if (Choice & 1) Limits.GapDays = 0.01;
  if (Choice & 2) Limits.EarliestTimestamp = -1e308;
  if (Choice & 4) Limits.AheadDays = 1e308;
  if (Choice & 8) Limits.SpikeTemp = 0;
  if (Choice & 16) Limits.TempOutdoor = {-1e30, 1e30};
  if (Choice & 32) Limits.RainJump = 0;
  if (Choice & 64) Limits.GapFactor = 1e300;
  return Limits;
}

std::vector<TFinding> Check(std::span<const THistoryRecord> Records, std::size_t BlockSize,
                            const datacheck::TCheckLimits& Limits,
                            const presentation::TRecordFormatter& Formatter) {
  datacheck::TRecordChecker Checker(Limits, Formatter, Now, OrderOf(Records, BlockSize, Limits));
  std::vector<TFinding> Findings;
  const auto Sink = [&](const TFinding& Finding, const THistoryRecord& Record) {
    FUZZ_CHECK(Finding.RecordNumber >= 1 &&
                   static_cast<std::size_t>(Finding.RecordNumber) <= Records.size() &&
                   Record == Records[static_cast<std::size_t>(Finding.RecordNumber) - 1],
               "a finding comes with another record");
    Findings.push_back(Finding);
  };
  for (std::size_t Begin = 0; Begin < Records.size(); Begin += BlockSize) {
    const std::size_t Size = std::min(BlockSize, Records.size() - Begin);
    Checker.Add(Records.subspan(Begin, Size), static_cast<std::int32_t>(Begin + 1), Sink);
  }
  Checker.Finish(Sink);
  return Findings;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  weather::ApplyFloatingPointSettings();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 2) return 0;
  const std::size_t BlockSize = static_cast<std::size_t>(Data[0] % 16) + 1;
  const datacheck::TCheckLimits Limits = LimitsOf(Data[1]);
  std::vector<THistoryRecord> Records((Size - 2) / THistoryRecord::Size);
  if (!Records.empty())
    std::memcpy(Records.data(), Data + 2, Records.size() * THistoryRecord::Size);
  const presentation::TRecordFormatter Formatter{presentation::TRegionalSettings()};

  std::feclearexcept(FE_ALL_EXCEPT);
  std::vector<TFinding> Whole;
  std::vector<TFinding> Split;
  try {
    Whole = Check(Records, Records.size() + 1, Limits, Formatter);
    Split = Check(Records, BlockSize, Limits, Formatter);
  } catch (...) {
    FUZZ_CHECK(false, "the check threw");
  }
  FUZZ_CHECK(std::fetestexcept(weather::FaultFlags) == 0, "a fault flag is left pending");

  FUZZ_CHECK(Whole.size() == Split.size(), "blocks give another number of findings");
  for (std::size_t Index = 0; Index < Whole.size(); ++Index) {
    FUZZ_CHECK(SameBits(Whole[Index], Split[Index]), "blocks give another finding");
    if (Index > 0) {
      const TFinding& Before = Whole[Index - 1];
      const TFinding& After = Whole[Index];
      FUZZ_CHECK(std::tie(Before.RecordNumber, Before.Rule, Before.Field) <
                     std::tie(After.RecordNumber, After.Rule, After.Field),
                 "findings out of record, rule and field order");
    }
    const std::string Text = datacheck::FindingText(Whole[Index], Formatter);
    FUZZ_CHECK(!Text.empty(), "a finding without a text");
    for (const char Character : Text) {
      FUZZ_CHECK(Character >= 0x20 && Character < 0x7f, "a finding text that is not ASCII");
    }
    FUZZ_CHECK(!datacheck::ValueText(Whole[Index], Formatter).empty(), "a value without a text");
  }

  std::size_t Next = 0;
  for (std::size_t Index = 0; Index < Records.size(); ++Index) {
    const auto Number = static_cast<std::int32_t>(Index + 1);
    bool Fails = false;
    try {
      Formatter.CheckRecord(Records[Index]);
    } catch (const weather::EMathError&) {
      Fails = true;
    }
    while (Next < Whole.size() && Whole[Next].RecordNumber < Number) ++Next;
    const bool Found = Next < Whole.size() && Whole[Next].RecordNumber == Number &&
                       Whole[Next].Rule == datacheck::TRule::CannotBeShown;
    FUZZ_CHECK(Found == Fails,
               "a \"cannot be shown\" finding where the texts do not fail, or none "
               "where they do");
  }
  FUZZ_CHECK(std::fetestexcept(weather::FaultFlags) == 0, "a fault flag is left pending");

  // Every time finding but the notes points at its record, and the records around a time
  // finding are others.
  for (const TFinding& Finding : Whole) {
    if (Finding.Rule != datacheck::TRule::Time) continue;
    FUZZ_CHECK(Finding.ReferenceRecord != Finding.RecordNumber &&
                   Finding.ReferenceAfterRecord != Finding.RecordNumber,
               "a time finding held against its own record");
  }

  // The clean keeps the records without removable findings of its rules, in order.
  const datacheck::TRuleSet Rules(Data[0] >> 3);
  const std::vector<std::int32_t> Removed = datacheck::RecordsToRemove(Whole, Rules);
  std::vector<THistoryRecord> Expected;
  for (std::size_t Index = 0, Gone = 0; Index < Records.size(); ++Index) {
    if (Gone < Removed.size() && Removed[Gone] == static_cast<std::int32_t>(Index + 1)) {
      ++Gone;
    } else {
      Expected.push_back(Records[Index]);
    }
  }
  datacheck::TRecordCleaner Cleaner(Limits, Formatter, Now, OrderOf(Records, BlockSize, Limits),
                                    Rules);
  std::vector<THistoryRecord> Kept;
  const auto Keep = [&](std::span<const THistoryRecord> Run) {
    Kept.insert(Kept.end(), Run.begin(), Run.end());
  };
  for (std::size_t Begin = 0; Begin < Records.size(); Begin += BlockSize) {
    const std::size_t Count = std::min(BlockSize, Records.size() - Begin);
    Cleaner.Add(std::span(Records).subspan(Begin, Count), static_cast<std::int32_t>(Begin + 1),
                Keep);
  }
  Cleaner.Finish(Keep);
  FUZZ_CHECK(Kept == Expected, "the clean keeps other records");
  return 0;
}
