#pragma once

// How loads and saves end, as one line a test can compare, and the faults the file layer's hook
// injects: for the tests of the file layer on every platform.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "history/FileAccess.h"
#include "history/RecordStore.h"
#include "tests/support/TestFiles.h"

namespace testsupport {

inline constexpr const char* NoError = "no error";

// How an operation ended, in one line: "EInOutError <code>: <message>", "EOutOfMemory: <message>"
// or NoError.
std::string Outcome(const std::function<void()>& Operation);
std::string LoadOutcome(history::TRecordStore& Store, const std::string& FileName);
// Saving all the store's records.
std::string SaveOutcome(const history::TRecordStore& Store, const std::string& FileName);

// The images of the store's records, back to back, as the file they came from holds them.
TBytes StoreBytes(const history::TRecordStore& Store);

// A call that fails with the system's error number Code.
constexpr history::os::TInjectedFault Fail(int Code) { return {Code, std::nullopt}; }
// A read or write that delivers or takes only Count bytes.
constexpr history::os::TInjectedFault Deliver(std::size_t Count) { return {0, Count}; }

}  // namespace testsupport
