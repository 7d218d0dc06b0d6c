// SPDX-License-Identifier: GPL-3.0-or-later
// repair: a history file written with its time stamps and rain totals put right.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "calendar/Calendar.h"
#include "calendar/Clock.h"
#include "calendar/IsoText.h"
#include "cli/CommandLine.h"
#include "cli/Options.h"
#include "datacheck/DataCheck.h"
#include "dates/DateRange.h"
#include "history/FileAccess.h"
#include "history/RecordStore.h"
#include "repair/Repair.h"

#ifndef _WIN32
#include <time.h>

#include "cli/TimeZone.h"
#endif

namespace cli {

namespace {

// Rewrites a history file after a chain of repairs chosen on the command line. AddRepair binds the
// options to one shared TArguments and refuses a command line that names no repair or lacks an
// option another one needs. RunRepair opens the outputs, loads the source into one record store
// and has each chosen repair plan its changes, list them as text and apply them to that store
// before the next one plans. A later repair therefore sees the record numbers and time stamps an
// earlier one left. The records go to the target only after the last repair, and a dry run stops
// after printing.
const TNameTable<repair::TKeep> KeepNames = {{"first", repair::TKeep::First},
                                             {"last", repair::TKeep::Last}};

// An unset optional means the option was not given, and RunRepair starts a repair only for a set
// optional or a true flag. The options write straight into these fields, so the object must live
// as long as the command that refers to it.
struct TArguments : TRangeArguments {
  std::string File;
  std::string Target;
  std::optional<std::string> Shift;
  bool Phantoms = false;
  std::optional<std::string> Zone;
  bool ToLocal = false;
  bool Duplicates = false;
  bool SameTime = false;
  // The text as typed, while Keep below is the value the repair uses. Their defaults have to
  // agree, because Keep changes only through the callback of --keep.
  std::string KeepName = "first";
  repair::TKeep Keep = repair::TKeep::First;
  bool RainRebase = false;
  std::optional<double> RainJump;
  bool RainNone = false;
  bool DryRun = false;
  std::optional<std::string> Log;
  bool AllowReorder = false;
};

// The records the range options choose in Store, as one range of numbers: a date range takes
// the records from the first in it to the last. Throws std::runtime_error for a range that
// holds no record.
history::TEffectiveRange ChosenRange(const history::TRecordStore& Store, const TArguments& Given) {
  const std::int32_t Count = Store.RecordCount();
  if (Given.Dates) {
    const std::vector<dates::TRecordRun> Runs = dates::FindRecordsInRange(Store, *Given.Dates);
    if (Runs.empty()) {
      throw std::runtime_error("No record lies in the dates from " +
                               Given.FromText.value_or("the start") + " to " +
                               Given.ToText.value_or("the end"));
    }
    // Records out of time order can give several runs, and the range spans them all, with the
    // records between them. Runs of 5 records from 10 and of 3 from 40 give 40 + 3 - 10 = 33
    // records, numbers 10 to 42.
    return {Runs.front().First, Runs.back().First + Runs.back().Count - Runs.front().First};
  }
  const std::string Records = "the file's records 1 to " + std::to_string(Count);
  // Each end that was given is checked on its own, so that a number beyond the file is an error
  // here and is not quietly cut to fit by the call below.
  for (const std::optional<std::int32_t>& End : {Given.First, Given.Last}) {
    if (End && (*End < 1 || *End > Count)) {
      throw std::runtime_error("Record " + std::to_string(*End) + " lies outside " + Records);
    }
  }
  const history::TEffectiveRange Range =
      history::EffectiveRange(Given.First.value_or(1), Given.Last.value_or(Count), Count);
  if (Range.Count == 0) {
    // Both ends can be read here: a single given end lies in 1 to Count by now and the other
    // defaults to the file's own end, so only two given ends in the wrong order leave nothing
    // between them.
    throw std::runtime_error("No record lies between record " + std::to_string(*Given.First) +
                             " and record " + std::to_string(*Given.Last));
  }
  return Range;
}

#ifndef _WIN32
// The periods of daylight saving of Zone around the local times From to To (calendar counts),
// from the system's zone data: the offsets an hour apart, each change found to the second.
std::vector<repair::TDaylightPeriod> DaylightPeriods(const std::string& Zone,
                                                     calendar::TMilliseconds From,
                                                     calendar::TMilliseconds To) {
  // The object is not named again, but localtime_r in StateAt reads the zone it sets for the
  // process. It must be made before the first StateAt and live until the last.
  TZoneClock Clock(Zone);
  // Calendar counts start at another day than Unix time. Subtracting this from a calendar count in
  // seconds gives a Unix second, and adding it leads back.
  constexpr std::int64_t EpochSeconds = calendar::DayNumberOfDate(1970, 1, 1) * 86'400;
  struct TState {
    long Offset;
    bool Summer;
  };
  const auto StateAt = [](std::int64_t Second) {
    const auto Time = static_cast<time_t>(Second);
    struct tm Parts {};
    // An instant the system cannot place counts as standard time with offset 0, so the scan goes
    // on.
    if (::localtime_r(&Time, &Parts) == nullptr) return TState{0, false};
    return TState{Parts.tm_gmtoff, Parts.tm_isdst > 0};
  };
  // A year before and after, so that a period around an end is whole.
  const std::int64_t Start = From / 1000 - EpochSeconds - 400 * 86'400;
  // Both ends treat a local time as if it were UTC. The error is the zone's offset, a matter of
  // hours, which the 400 days of margin swallow.
  const std::int64_t End = To / 1000 - EpochSeconds + 400 * 86'400;
  std::vector<repair::TDaylightPeriod> Periods;
  // Stays unset while the scan has seen summer time only. A summer already running at Start has no
  // known beginning, so its end adds no period.
  std::optional<long> Standard;
  std::int64_t Begin = 0;  // the instant summer time began, when InSummer
  bool InSummer = false;
  long Saving = 0;
  TState Previous = StateAt(Start);
  if (!Previous.Summer) Standard = Previous.Offset;
  // Steps of an hour compare the summer flag of neighbouring instants. A change of offset under
  // the same flag makes no period, but Previous carries the new offset on to the next change.
  for (std::int64_t Second = Start + 3600; Second <= End; Second += 3600) {
    const TState State = StateAt(Second);
    if (State.Summer != Previous.Summer) {
      // The change to the second: the last second of the old state lies below High.
      std::int64_t Low = Second - 3600;
      std::int64_t High = Second;
      // Low keeps the old state and High the new one throughout, so when they are one second apart
      // High is the first second of the new state. An hour's gap takes at most 12 halvings, as
      // 2^12 is 4096.
      while (High - Low > 1) {
        const std::int64_t Middle = Low + (High - Low) / 2;
        (StateAt(Middle).Summer == Previous.Summer ? Low : High) = Middle;
      }
      if (State.Summer) {
        if (!Previous.Summer) Standard = Previous.Offset;
        Begin = High;
        InSummer = true;
        // The offset gained at the change: in Paris 7200 - 3600 = 3600 seconds. It is kept until
        // the period closes, when the offsets before it are gone.
        Saving = State.Offset - Previous.Offset;
      } else if (InSummer && Standard) {
        // Both ends are given as standard time, in calendar milliseconds. For Paris in 2024,
        // summer begins at 01:00 UTC on 31 March and ends at 01:00 UTC on 27 October; with the
        // offset of 3600 the period runs from 02:00 to 02:00, where a summer clock would show
        // 03:00 at the end.
        Periods.push_back({(Begin + *Standard + EpochSeconds) * 1000,
                           (High + State.Offset + EpochSeconds) * 1000,
                           static_cast<calendar::TMilliseconds>(Saving) * 1000});
        InSummer = false;
      }
      if (!State.Summer) Standard = State.Offset;
    }
    Previous = State;
  }
  return Periods;
}
#endif

// Gives an empty text for a time stamp that has no calendar time; ValueText turns that into words,
// while the date column of AppendChanges stays empty.
std::string DateText(double Timestamp) {
  std::string Text;
  if (const std::optional<calendar::TMilliseconds> Time = calendar::TimestampTime(Timestamp)) {
    calendar::TIsoForm Form;
    Form.Separator = ' ';
    calendar::AppendIsoDateTime(*Time, Form, Text);
  }
  return Text;
}

// A field's value as the log writes it: a time stamp as its date-time, a rain total in the
// fewest decimals that give it back.
std::string ValueText(const history::TFieldEdit& Edit, bool New) {
  const double Value = repair::EditValue(Edit, New);
  // The size of the field tells its kind: 8 bytes are a time stamp, and anything else is taken as
  // a float total.
  if (Edit.Size == 8) {
    const std::string Date = DateText(Value);
    return Date.empty() ? "not a date" : Date;
  }
  std::array<char, 64> Text{};
  // The cast to float decides the digits: to_chars then writes the shortest text that gives back
  // that float, 0.2 and not 0.20000000298023224. The longest fixed form of a float stays below 64
  // characters, so the error code is not looked at.
  const auto End = std::to_chars(Text.data(), Text.data() + Text.size(), static_cast<float>(Value),
                                 std::chars_format::fixed);
  return std::string(Text.data(), End.ptr);
}

// The lines of the change log, or of a dry run: record, date, field, old, new.
void AppendChanges(const history::TRecordStore& Store, const repair::TPlan& Plan, char Separator,
                   std::string& Out) {
  // The merge needs Removed and Edits each in ascending record order. It also needs Store as it
  // was before the plan is applied, because the numbers and the date column refer to the old
  // records.
  std::size_t NextRemoved = 0;
  std::size_t NextEdit = 0;
  const auto Line = [&](std::int32_t Number, std::string_view Field, const std::string& Old,
                        const std::string& New) {
    Out += std::to_string(Number);
    Out += Separator;
    Out += DateText(Store.Record(Number).Timestamp());
    Out += Separator;
    Out += Field;
    Out += Separator;
    Out += Old;
    Out += Separator;
    Out += New;
    Out += '\n';
  };
  // In record order, removals and edits together.
  while (NextRemoved < Plan.Removed.size() || NextEdit < Plan.Edits.size()) {
    // The test for used-up edits comes first and guards the index into Edits. On equal numbers the
    // edit goes first: removals 4 and 9 with edits of 2 and 4 come out as edit 2, edit 4, removal
    // 4, removal 9.
    const bool Removal =
        NextEdit == Plan.Edits.size() || (NextRemoved < Plan.Removed.size() &&
                                          Plan.Removed[NextRemoved] < Plan.Edits[NextEdit].Number);
    if (Removal) {
      Line(Plan.Removed[NextRemoved++], "record", "kept", "removed");
    } else {
      const history::TFieldEdit& Edit = Plan.Edits[NextEdit++];
      Line(Edit.Number, repair::EditFieldName(Edit), ValueText(Edit, false), ValueText(Edit, true));
    }
  }
}

// A plan that removes records is described by their count alone; otherwise records and fields are
// counted apart, since one record can have several edits. The notes follow in each case, also when
// nothing changed.
std::string PlanSummary(const repair::TPlan& Plan) {
  std::string Text(repair::RepairName(Plan.Repair));
  Text += ": ";
  if (Plan.Empty()) {
    Text += "no change";
  } else if (!Plan.Removed.empty()) {
    Text += std::to_string(Plan.Removed.size()) +
            (Plan.Removed.size() == 1 ? " record removed" : " records removed");
  } else {
    const std::int64_t Records = Plan.RecordsChanged();
    Text += std::to_string(Records) + (Records == 1 ? " record" : " records") + " changed, " +
            std::to_string(Plan.Edits.size()) + (Plan.Edits.size() == 1 ? " field" : " fields");
  }
  Text += '\n';
  for (const std::string& Note : Plan.Notes) Text += "  " + Note + '\n';
  return Text;
}

int RunRepair(TArguments& Given, std::ostream& Out, std::ostream& Err) {
  // One reading of the clock serves both the shift and the phantom repair, so the present is the
  // same for both however long the run takes.
  const double Now = datacheck::NowTimestamp();
  const datacheck::TCheckLimits Limits;
  std::optional<calendar::TMilliseconds> Offset;
  // Parsed before an output is opened, so an offset that cannot be read ends the run with the
  // target untouched.
  if (Given.Shift) Offset = repair::ParseOffset(*Given.Shift);
#ifdef _WIN32
  if (Given.Zone) {
    throw std::runtime_error(
        "Daylight saving needs the system's time zones, which this build does not read");
  }
#endif

  // The target before the source, as for dat; nothing at all for a dry run.
  std::optional<TOutput> Output;
  if (!Given.DryRun) Output.emplace(Given.Target, Out, history::os::TSharing::ReadWrite);
  std::optional<TOutput> Log;
  // With --dry-run a --log file is not opened; the changes go to the standard output instead.
  if (Given.Log && !Given.DryRun) Log.emplace(*Given.Log, Out, history::os::TSharing::ReadWrite);
  history::TRecordStore Store;
  if (Given.File == StandardStream) {
    Store.LoadFromStandardInput();
  } else {
    RefuseFolder(Given.File);
    Store.LoadFromFile(Given.File);
  }
  // A throw here or later leaves Commit uncalled on both outputs.
  if (Store.RecordCount() == 0) throw std::runtime_error(Given.File + " holds no record");

  std::string Summary;
  std::string Changes;
  bool Changed = false;
  // One repair from plan to store. The range is worked out anew each time, because an earlier
  // repair may have removed records or moved time stamps, and both numbers and dates are meant for
  // the store as it stands now.
  const auto Run = [&](const auto& Plan) {
    const history::TEffectiveRange Range = ChosenRange(Store, Given);
    const repair::TPlan Made = Plan(Range);
    Summary += PlanSummary(Made);
    // Has to come before ApplyPlan, which changes the records whose old time stamps are listed
    // here. Tabs serve the dry run's printout and commas the CSV log.
    AppendChanges(Store, Made, Given.DryRun ? '\t' : ',', Changes);
    if (Made.Empty()) return;
    Changed = true;
    // Done in a dry run too, in memory only, so that the next repair plans on the same records as
    // in a real run.
    repair::ApplyPlan(Store, Made, Given.AllowReorder);
  };
  if (Offset) {
    Run([&](history::TEffectiveRange Range) {
      return repair::PlanShift(Store, Range, *Offset, Now, Limits);
    });
  }
#ifndef _WIN32
  if (Given.Zone) {
    Run([&](history::TEffectiveRange Range) {
      // The limits start crossed, so that the first valid time sets both. If no record of the
      // range has a calendar time they stay crossed, and the test below passes no periods instead
      // of scanning the zone.
      calendar::TMilliseconds From = calendar::LatestDateTime;
      calendar::TMilliseconds To = calendar::EarliestDateTime;
      for (std::int32_t Number = Range.First; Number < Range.First + Range.Count; ++Number) {
        if (const auto Time = calendar::TimestampTime(Store.Record(Number).Timestamp())) {
          From = std::min(From, *Time);
          To = std::max(To, *Time);
        }
      }
      const std::vector<repair::TDaylightPeriod> Periods =
          From <= To ? DaylightPeriods(*Given.Zone, From, To)
                     : std::vector<repair::TDaylightPeriod>();
      return repair::PlanDaylightSaving(Store, Range, Periods,
                                        Given.ToLocal ? repair::TClockDirection::StandardToLocal
                                                      : repair::TClockDirection::LocalToStandard);
    });
  }
#endif
  if (Given.Phantoms) {
    Run([&](history::TEffectiveRange Range) {
      return repair::PlanPhantoms(Store, Range, Limits, Now);
    });
  }
  if (Given.Duplicates) {
    Run([&](history::TEffectiveRange Range) {
      return repair::PlanDuplicates(Store, Range, Given.SameTime, Given.Keep);
    });
  }
  if (Given.RainRebase) {
    Run([&](history::TEffectiveRange Range) {
      return repair::PlanRainRebase(Store, Range, Limits);
    });
  }
  if (Given.RainJump) {
    Run([&](history::TEffectiveRange Range) {
      return repair::PlanRainJump(Store, Range, *Given.RainJump);
    });
  }
  if (Given.RainNone) {
    Run([&](history::TEffectiveRange Range) { return repair::PlanRainNone(Store, Range); });
  }
  // The records are still written to the target in this case, as a copy without changes.
  if (!Changed) Summary += "no change\n";

  // When the records themselves go to the standard output, the summary moves to the error stream,
  // or it would end up inside the history data.
  std::ostream& SummaryOut = Given.Target == StandardStream && !Given.DryRun ? Err : Out;
  // This branch must return before the writing below, since Output holds nothing in a dry run.
  if (Given.DryRun) {
    Summary += "dry run: nothing written\n";
    WriteOut(Out, Changes.data(), Changes.size());
    WriteOut(SummaryOut, Summary.data(), Summary.size());
    return 0;
  }
  if (Log) {
    // UTF-8 with its mark, so that a spreadsheet reads the dates and names as written.
    Log->Write("\xEF\xBB\xBFrecord,date,field,old,new\n");
    Log->Write(Changes);
  }
  // The records are committed before the log, so a failure to commit them leaves no committed log
  // of changes that never reached the target.
  Output->Write(RecordImages(Store.Records()));
  Output->Commit();
  if (Log) Log->Commit();
  Summary += "written: " + std::to_string(Store.RecordCount()) + " records to " +
             (Given.Target == StandardStream ? std::string("the standard output") : Given.Target) +
             "\n";
  WriteOut(SummaryOut, Summary.data(), Summary.size());
  return 0;
}

}  // namespace

void AddRepair(TCommandLine& Line) {
  // Shared ownership keeps the fields alive after this function returns: the options hold
  // references into the object, and the callbacks hold copies of the pointer.
  const auto Given = std::make_shared<TArguments>();
  CLI::App& Command = Line.Add(
      "repair",
      "writes the records of FILE to OUT with their time stamps or rain totals put right, and "
      "prints what each repair changed; repairs given together run in the order of this list "
      "(shift, daylight saving, phantom dates, duplicates, rain re-base, rain jump, no rain), "
      "each on the records the one before left",
      [Given](std::ostream& Out, std::ostream& Err) { return RunRepair(*Given, Out, Err); });
  AddSource(Command, Given->File);
  AddTarget(Command, Given->Target, "the history file to write (it may be FILE)");
  AddRangeOptions(Command, *Given);
  Command
      .add_option("--shift", Given->Shift,
                  "add an offset to the time stamps of the range: days d, hours h, minutes m, "
                  "seconds s (-2h, +3d, 90m, 1d12h) or hours:minutes[:seconds] (-00:05:00)")
      ->type_name("OFFSET")
      ->check(TextCheck([](std::string& Text) {
        try {
          // Only the exception matters here; the value is dropped and RunRepair parses the text
          // again. An empty string tells the parser that the text is accepted, anything else is
          // the message.
          repair::ParseOffset(Text);
        } catch (const repair::ERepairError& Error) {
          std::string Message = Error.what();
          // The other messages of this command end without a full stop, so one at the end is taken
          // off.
          if (!Message.empty() && Message.back() == '.') Message.pop_back();
          return Message;
        }
        return std::string();
      }));
  Command.add_flag("--phantoms", Given->Phantoms,
                   "move each block the check finds shifted back between its neighbours, one "
                   "interval of the records after the record before it; a block that does not "
                   "fit is reported and left");
  Command
      .add_option("--dst", Given->Zone,
                  "the time zone whose clock the station kept (Europe/Paris, ...): its local "
                  "time stamps put to standard time, the repeated hour by record order, the "
                  "skipped hour left as a gap")
      ->type_name("ZONE")
#ifndef _WIN32
      ->check(TextCheck([](std::string& Name) {
        // Checked only where the system's zones are read; on Windows the option is accepted here
        // and RunRepair refuses it.
        return IsTimeZoneName(Name) ? std::string() : "no time zone " + Name;
      }))
#endif
      ;
  Command.add_flag("--to-local", Given->ToLocal,
                   "with --dst, the reverse: standard time stamps put to the zone's local time");
  Command.add_flag("--duplicates", Given->Duplicates,
                   "remove the records whose 56 bytes repeat an earlier record's");
  Command.add_flag("--same-time", Given->SameTime,
                   "with --duplicates, also the records whose time stamp repeats another's");
  AddNameOption(Command, "--keep", Given->KeepName,
                "with --same-time, the record of one time stamp to keep: the first (first, the "
                "default) or the last (last)",
                "first|last", KeepNames, [Given](repair::TKeep Keep) { Given->Keep = Keep; });
  Command.add_flag("--rain-rebase", Given->RainRebase,
                   "after a rain counter was reset or went back, raise the later totals so that "
                   "the total never falls");
  Command
      .add_option("--rain-jump", Given->RainJump,
                  "remove each rise of the rain total by more than LIMIT mm from one record to "
                  "the next that does not come back: the later totals lowered by it (the check's "
                  "limit is 100)")
      ->type_name("LIMIT")
      ->check(TextCheck([](std::string& Text) {
        double Value = 0;
        const auto [End, Fault] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
        // The negated comparisons also refuse NaN, for which every comparison is false, and the
        // upper bound refuses infinity. The test on End refuses trailing text: "100mm" stops after
        // 100.
        if (Fault != std::errc() || End != Text.data() + Text.size() || !(Value > 0) ||
            !(Value < 1e30)) {
          return Text + " is not a rain limit above 0 mm";
        }
        return std::string();
      }));
  Command.add_flag("--rain-none", Given->RainNone,
                   "no rain in the range: its totals held, the later ones lowered by the rain "
                   "taken out");
  Command.add_flag("--dry-run", Given->DryRun,
                   "print the changes (record, date, field, old, new) and what each repair "
                   "would do; write nothing");
  Command
      .add_option("--log", Given->Log,
                  "write every change to CHANGES.csv (UTF-8): record, date, field, old, new")
      ->type_name("CHANGES.csv");
  Command.add_flag("--allow-reorder", Given->AllowReorder,
                   "let a repair that moves records across others sort them as merge does");
  // Runs once the options of the command are parsed and before RunRepair, so these mistakes are
  // reported before a file is touched.
  Command.parse_complete_callback([Given] {
    if (!Given->Shift && !Given->Phantoms && !Given->Zone && !Given->Duplicates &&
        !Given->RainRebase && !Given->RainJump && !Given->RainNone) {
      throw CLI::ValidationError(
          "name a repair: --shift, --phantoms, --dst, --duplicates, --rain-rebase, --rain-jump "
          "or --rain-none");
    }
    if (Given->ToLocal && !Given->Zone) throw CLI::ValidationError("--to-local needs --dst");
    if (Given->SameTime && !Given->Duplicates) {
      throw CLI::ValidationError("--same-time needs --duplicates");
    }
  });
}

}  // namespace cli
