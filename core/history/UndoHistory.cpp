#include "history/UndoHistory.h"

#include <algorithm>
#include <utility>

namespace history {

std::int32_t NumberAfterDeletion(std::int32_t Number, std::span<const std::int32_t> Deleted) {
  const auto Before = std::lower_bound(Deleted.begin(), Deleted.end(), Number) - Deleted.begin();
  return Number - static_cast<std::int32_t>(Before);
}

const TDeletion* TUndoHistory::Delete(TRecordStore& Store, std::span<const std::int32_t> Numbers) {
  // The numbers DeleteRecords takes: within the store, each above the one taken before.
  TDeletion Step;
  const std::int32_t Count = Store.RecordCount();
  std::int32_t Last = 0;
  for (const std::int32_t Number : Numbers) {
    if (Number < 1 || Number > Count || Number <= Last) continue;
    Step.Numbers.push_back(Number);
    Last = Number;
  }
  if (Step.Numbers.empty()) return nullptr;
  Step.Records.reserve(Step.Numbers.size());
  for (const std::int32_t Number : Step.Numbers) Step.Records.push_back(Store.Record(Number));
  // Room for the step before anything changes; the rest cannot fail.
  FSteps.reserve(FDone + 1);

  if (FSavedAt > FDone) {
    // The save lay among the steps dropped now: their records stay out of the file.
    FLostToSave += DeletedBy(FDone, FSavedAt);
    FSavedAt = FDone;
  }
  FSteps.erase(FSteps.begin() + static_cast<std::ptrdiff_t>(FDone), FSteps.end());
  FSteps.push_back(std::move(Step));
  ++FDone;
  const TDeletion& Done = FSteps.back();
  Store.DeleteRecords(Done.Numbers);
  return &Done;
}

const TDeletion* TUndoHistory::Undo(TRecordStore& Store) {
  if (FDone == 0) return nullptr;
  const TDeletion& Step = FSteps[FDone - 1];
  Store.InsertRecords(Step.Numbers, Step.Records);
  --FDone;
  return &Step;
}

const TDeletion* TUndoHistory::Redo(TRecordStore& Store) {
  if (FDone == FSteps.size()) return nullptr;
  const TDeletion& Step = FSteps[FDone];
  Store.DeleteRecords(Step.Numbers);
  ++FDone;
  return &Step;
}

void TUndoHistory::Clear() {
  FSteps.clear();
  FDone = 0;
  MarkSaved();
}

void TUndoHistory::MarkSaved() {
  FSavedAt = FDone;
  FLostToSave = 0;
  FOverwritten = false;
}

void TUndoHistory::MarkFileOverwritten() { FOverwritten = true; }

std::int64_t TUndoHistory::DeletedBy(std::size_t First, std::size_t Last) const {
  std::int64_t Records = 0;
  for (std::size_t Index = First; Index < Last; ++Index) Records += FSteps[Index].Count();
  return Records;
}

TUnsavedChanges TUndoHistory::Unsaved() const {
  if (FOverwritten) return {0, 0, true};
  if (FDone >= FSavedAt) return {DeletedBy(FSavedAt, FDone), FLostToSave, false};
  return {0, DeletedBy(FDone, FSavedAt) + FLostToSave, false};
}

}  // namespace history
