// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/Outcomes.h"

#include <exception>
#include <filesystem>
#include <utility>

#include "history/Errors.h"

namespace testsupport {

// Turns the end of a load or save into text and steers how file calls end. Outcome runs the
// operation and maps what it throws to one line, the two history errors before the general handler
// that would otherwise take them. The fixture installs a hook that logs calls and hands out
// faults.
std::string Outcome(const std::function<void()>& Operation) {
  try {
    Operation();
    return NoError;
  } catch (const history::EInOutError& Error) {
    return "EInOutError " + std::to_string(Error.ErrorCode) + ": " + Error.what();
  } catch (const history::EOutOfMemory& Error) {
    return std::string("EOutOfMemory: ") + Error.what();
  } catch (const std::exception& Error) {
    return std::string("unexpected exception: ") + Error.what();
  }
}

std::string LoadOutcome(history::TRecordStore& Store, const std::string& FileName) {
  return Outcome([&] { Store.LoadFromFile(FileName); });
}

std::string SaveOutcome(const history::TRecordStore& Store, const std::string& FileName) {
  // Record numbers start at 1 and the last is included.
  return Outcome([&] { Store.SaveRangeToFile(FileName, 1, Store.RecordCount()); });
}

TBytes StoreBytes(const history::TRecordStore& Store) {
  TBytes Bytes;
  for (const history::THistoryRecord& Record : Store.Records()) {
    Bytes.insert(Bytes.end(), Record.Image.begin(), Record.Image.end());
  }
  return Bytes;
}

// The hook captures this fixture, so it must not outlive it.
void TFileLayerTest::TearDown() { history::os::SetFaultHook({}); }

history::TRecordStore TFileLayerTest::StoreOf(const TBytes& Bytes) {
  const std::string Source = Folder / "source.dat";
  WriteBytes(Source, Bytes);
  history::TRecordStore Store;
  Store.LoadFromFile(Source);
  std::filesystem::remove(Source);
  return Store;
}

void TFileLayerTest::InjectFaults(history::os::TFileCall Faulty,
                                  std::vector<history::os::TInjectedFault> Faults,
                                  std::function<void(std::size_t)> Before) {
  history::os::SetFaultHook(
      [this, Faulty, Faults = std::move(Faults), Before = std::move(Before), Next = std::size_t{0}](
          history::os::TFileCall Call) mutable -> std::optional<history::os::TInjectedFault> {
        Calls.push_back(Call);
        // Next moves only on calls of the faulty kind. With an empty list it equals the size from
        // the start, so calls are logged and pass.
        if (Call != Faulty || Next == Faults.size()) return std::nullopt;
        if (Before) Before(Next);
        return Faults[Next++];
      });
}

}  // namespace testsupport
