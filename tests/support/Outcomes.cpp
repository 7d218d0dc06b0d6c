#include "tests/support/Outcomes.h"

#include <exception>

#include "history/Errors.h"

namespace testsupport {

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
  return Outcome([&] { Store.SaveRangeToFile(FileName, 1, Store.RecordCount()); });
}

TBytes StoreBytes(const history::TRecordStore& Store) {
  TBytes Bytes;
  for (const history::THistoryRecord& Record : Store.Records()) {
    Bytes.insert(Bytes.end(), Record.Image.begin(), Record.Image.end());
  }
  return Bytes;
}

}  // namespace testsupport
