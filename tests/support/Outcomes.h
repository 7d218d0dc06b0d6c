// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How loads and saves end, as one line a test can compare, and the faults the file layer's hook
// injects: for the tests of the file layer on every platform.

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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

// A fixture for the file layer's tests: a fresh folder, stores loaded from it, and faults
// injected through the file layer's hook, which is cleared after each test.
class TFileLayerTest : public ::testing::Test {
 protected:
  void TearDown() override;

  // A store holding the records of Bytes, loaded from a file that is removed again.
  history::TRecordStore StoreOf(const TBytes& Bytes);

  // From now on the file layer's calls of kind Faulty meet Faults in turn, the first such call
  // the first fault (a fault of neither error nor count lets its call through), later ones
  // none; Before, if given, runs with the fault's index before each fault is met. Every call
  // the layer makes is logged in Calls.
  void InjectFaults(history::os::TFileCall Faulty, std::vector<history::os::TInjectedFault> Faults,
                    std::function<void(std::size_t)> Before = {});
  // Logs the calls without failing any.
  void LogCalls() { InjectFaults(history::os::TFileCall::Open, {}); }

  TTempFolder Folder;
  std::vector<history::os::TFileCall> Calls;
};

}  // namespace testsupport
