// SPDX-License-Identifier: GPL-3.0-or-later
// Any records through the merge. Byte 0 chooses how many inputs (1 to 3) and which record a
// millisecond keeps, bytes 1 and 2 where the records are cut into inputs; the rest are the
// records (a trailing partial record is ignored). No error may be thrown and no fault flag left
// pending; the records written are the inputs' own, the finite time stamps in order and the
// others after them; no two hold the same bytes or, with a finite time stamp, the same
// millisecond; every record read is written, repeated or stood for by the record its millisecond
// keeps, which is the first or the last input's; and the summary's counts add up.

#include <bit>
#include <cfenv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "calendar/Clock.h"
#include "fuzz/FuzzCheck.h"
#include "history/HistoryRecord.h"
#include "merge/Merge.h"
#include "weather/FloatBits.h"
#include "weather/FloatingPoint.h"

namespace {

using history::THistoryRecord;

// Input and position of a record.
using TPlace = std::pair<std::size_t, std::size_t>;

// The millisecond a finite time stamp stands for; its exact bits past what a count holds, told
// apart from every count by the flag.
std::pair<bool, std::int64_t> Millisecond(double Stamp) {
  const std::uint64_t Magnitude = std::bit_cast<std::uint64_t>(Stamp) & ~weather::DoubleSignBit;
  if (Magnitude >= std::bit_cast<std::uint64_t>(calendar::TimedDaysLimit))
    return {true, std::bit_cast<std::int64_t>(Stamp)};
  return {false, calendar::TimestampToMilliseconds(Stamp)};
}

std::vector<std::uint8_t> BytesOf(const THistoryRecord& Record) {
  return {Record.Image.begin(), Record.Image.end()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static const bool Ready = (weather::ApplyFloatingPointSettings(), true);
  (void)Ready;
  if (Size < 3) return 0;
  const std::size_t InputCount = Data[0] % 3 + 1;
  const merge::TKeep Keep = (Data[0] & 4) != 0 ? merge::TKeep::Last : merge::TKeep::First;
  std::vector<THistoryRecord> Records((Size - 3) / THistoryRecord::Size);
  if (!Records.empty())
    std::memcpy(Records.data(), Data + 3, Records.size() * THistoryRecord::Size);
  std::size_t Cuts[4] = {0, Data[1] % (Records.size() + 1), Data[2] % (Records.size() + 1),
                         Records.size()};
  if (Cuts[1] > Cuts[2]) std::swap(Cuts[1], Cuts[2]);
  if (InputCount < 3) Cuts[2] = Records.size();
  if (InputCount < 2) Cuts[1] = Records.size();
  std::vector<merge::TMergeInput> Inputs;
  for (std::size_t Input = 0; Input < InputCount; ++Input) {
    Inputs.emplace_back(Records.data() + Cuts[Input],
                        Cuts[Input + 1 == InputCount ? 3 : Input + 1] - Cuts[Input]);
  }

  std::feclearexcept(FE_ALL_EXCEPT);
  merge::TMergeResult Result;
  try {
    Result = merge::MergeRecords(Inputs, Keep);
  } catch (...) {
    FUZZ_CHECK(false, "the merge threw");
  }
  FUZZ_CHECK(std::fetestexcept(weather::FaultFlags) == 0, "a fault flag is left pending");

  const merge::TMergeSummary& Summary = Result.Summary;
  std::size_t Read = 0;
  FUZZ_CHECK(Summary.Inputs.size() == Inputs.size(), "the summary has another number of inputs");
  for (std::size_t Input = 0; Input < Inputs.size(); ++Input) {
    FUZZ_CHECK(Summary.Inputs[Input].RecordsRead == Inputs[Input].size(),
               "records read miscounted");
    Read += Inputs[Input].size();
  }
  FUZZ_CHECK(Summary.Written == Result.Order.size(), "records written miscounted");
  FUZZ_CHECK(Summary.Written + Summary.ExactDuplicates + Summary.ConflictsResolved == Read,
             "the counts do not add up to the records read");

  // Where each written record comes from, and the first and last place of each millisecond.
  const auto PlaceOf = [&](const THistoryRecord* Record) -> std::optional<TPlace> {
    for (std::size_t Input = 0; Input < Inputs.size(); ++Input) {
      if (Record >= Inputs[Input].data() && Record < Inputs[Input].data() + Inputs[Input].size()) {
        return TPlace{Input, static_cast<std::size_t>(Record - Inputs[Input].data())};
      }
    }
    return std::nullopt;
  };
  std::map<std::pair<bool, std::int64_t>, std::pair<TPlace, TPlace>> Milliseconds;
  std::set<std::vector<std::uint8_t>> ReadBytes;
  for (std::size_t Input = 0; Input < Inputs.size(); ++Input) {
    for (std::size_t Position = 0; Position < Inputs[Input].size(); ++Position) {
      const THistoryRecord& Record = Inputs[Input][Position];
      ReadBytes.insert(BytesOf(Record));
      if (!weather::IsFinite(Record.Timestamp())) continue;
      const TPlace Place{Input, Position};
      const auto [Found, New] =
          Milliseconds.try_emplace(Millisecond(Record.Timestamp()), Place, Place);
      if (!New) Found->second.second = Place;
    }
  }

  std::set<std::vector<std::uint8_t>> Written;
  std::set<std::pair<bool, std::int64_t>> WrittenMilliseconds;
  std::size_t NotFinite = 0;
  std::optional<double> Previous;
  for (const THistoryRecord* Record : Result.Order) {
    const std::optional<TPlace> Place = PlaceOf(Record);
    FUZZ_CHECK(Place.has_value(), "a record written is none of the inputs'");
    FUZZ_CHECK(Written.insert(BytesOf(*Record)).second, "the same bytes are written twice");
    const double Stamp = Record->Timestamp();
    if (!weather::IsFinite(Stamp)) {
      ++NotFinite;
      continue;
    }
    FUZZ_CHECK(NotFinite == 0, "a finite time stamp follows one that is not");
    FUZZ_CHECK(!Previous || !(Stamp < *Previous), "the time stamps are out of order");
    Previous = Stamp;
    const std::pair<bool, std::int64_t> Key = Millisecond(Stamp);
    FUZZ_CHECK(WrittenMilliseconds.insert(Key).second, "a millisecond is written twice");
    const auto& [First, Last] = Milliseconds.at(Key);
    FUZZ_CHECK(*Place == (Keep == merge::TKeep::First ? First : Last),
               "a millisecond keeps another input's record");
  }
  FUZZ_CHECK(NotFinite == Summary.NotFinite, "the records at the end are miscounted");
  FUZZ_CHECK(WrittenMilliseconds.size() == Milliseconds.size(), "a millisecond is lost");
  for (const THistoryRecord& Record : Records) {
    if (weather::IsFinite(Record.Timestamp())) continue;
    FUZZ_CHECK(Written.count(BytesOf(Record)) == 1, "a record without a finite time stamp is lost");
  }
  FUZZ_CHECK(Written.size() <= ReadBytes.size(), "more records written than were read");
  return 0;
}
