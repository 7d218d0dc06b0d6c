// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/UndoHistory.h"

#include <algorithm>
#include <utility>

namespace history {

// Keeps the deletions and repairs made on a record store as a list of steps that can be undone,
// redone and compared with the last save. FDone splits the list into steps done and steps undone,
// and FSavedAt marks the save in the same list, so unsaved changes are summed from the steps
// between the two. A new step first copies the records it will remove, then changes the store, and
// replaces whatever had been undone. Operations that can throw are ordered or rolled back so that
// store and history stay in agreement.
std::int32_t NumberAfterDeletion(std::int32_t Number, std::span<const std::int32_t> Deleted) {
  // Counts the deleted numbers below Number. With 2 and 5 deleted, 6 becomes 4, and so does 5,
  // whose place the old 6 takes.
  const auto Before = std::lower_bound(Deleted.begin(), Deleted.end(), Number) - Deleted.begin();
  return Number - static_cast<std::int32_t>(Before);
}

const TDeletion* TUndoHistory::Delete(TRecordStore& Store, std::span<const std::int32_t> Numbers) {
  // The numbers DeleteRecords takes: within the store, each above the one taken before.
  TDeletion Step;
  const std::int32_t Count = Store.RecordCount();
  std::int32_t Last = 0;
  for (const std::int32_t Number : Numbers) {
    // Skips numbers outside the store, repeated or descending: of 2, 2, 9, 4, 3 in a store of 5
    // records, 2 and 4 remain.
    if (Number < 1 || Number > Count || Number <= Last) continue;
    Step.Numbers.push_back(Number);
    Last = Number;
  }
  if (Step.Numbers.empty()) return nullptr;
  Step.Records.reserve(Step.Numbers.size());
  for (const std::int32_t Number : Step.Numbers) Step.Records.push_back(Store.Record(Number));
  // Room for the step before anything changes; the rest cannot fail.
  FSteps.reserve(FDone + 1);
  DropUndone();
  FSteps.push_back(std::move(Step));
  ++FDone;
  const TDeletion& Done = FSteps.back();
  // Reads the numbers from the stored step, since Step was moved from above.
  Store.DeleteRecords(Done.Numbers);
  return &Done;
}

std::int64_t TDeletion::EditedCount() const {
  // A new order moves records whatever was edited.
  if (!Order.empty()) return static_cast<std::int64_t>(Order.size());
  std::int64_t Edited = 0;
  std::int32_t Last = 0;
  for (const TFieldEdit& Edit : Edits) {
    // Counts runs of equal numbers, so edits of one record must stand together: 3, 3, 7 give 2.
    // Starting from 0 is sound because record numbers begin at 1.
    if (Edit.Number != Last) ++Edited;
    Last = Edit.Number;
  }
  return Edited;
}

void TUndoHistory::DropUndone() {
  if (FSavedAt > FDone) {
    // The save lay among the steps dropped now: their records stay out of the file, their
    // edits in it.
    FLostToSave += DeletedBy(FDone, FSavedAt);
    FLostEdits += EditedBy(FDone, FSavedAt);
    // Keeps FSavedAt within the list once the steps are erased. With FDone 1 and FSavedAt 3, steps
    // 1 and 2 go into the lost counts and FSavedAt becomes 1.
    FSavedAt = FDone;
  }
  FSteps.erase(FSteps.begin() + static_cast<std::ptrdiff_t>(FDone), FSteps.end());
}

const TDeletion* TUndoHistory::Repair(
    TRecordStore& Store, std::vector<TFieldEdit> Edits, std::span<const std::int32_t> Removed,
    const std::function<std::vector<std::uint32_t>(const TRecordStore&)>& OrderOf) {
  TDeletion Step;
  Step.Numbers.assign(Removed.begin(), Removed.end());
  Step.Records.reserve(Step.Numbers.size());
  // Copied before the edits are written, while the numbers still fit the store.
  for (const std::int32_t Number : Step.Numbers) Step.Records.push_back(Store.Record(Number));
  Step.Edits = std::move(Edits);
  if (Step.Edits.empty() && Step.Numbers.empty()) return nullptr;
  FSteps.reserve(FDone + 1);
  Store.WriteFields(Step.Edits, true);
  Store.DeleteRecords(Step.Numbers);
  try {
    if (OrderOf) {
      Step.Order = OrderOf(Store);
      if (!Step.Order.empty()) Store.Reorder(Step.Order);
    }
  } catch (...) {
    // Reverses the two changes, last first: the edits are numbered as before the deletion, so the
    // records must be back before the fields are restored. The history has not been touched yet.
    Store.InsertRecords(Step.Numbers, Step.Records);
    Store.WriteFields(Step.Edits, false);
    throw;
  }
  DropUndone();
  FSteps.push_back(std::move(Step));
  ++FDone;
  return &FSteps.back();
}

const TDeletion* TUndoHistory::Undo(TRecordStore& Store) {
  if (FDone == 0) return nullptr;
  const TDeletion& Step = FSteps[FDone - 1];
  // The one step that can fail comes first, so that a failure leaves the store as it was.
  if (Step.Order.empty()) {
    Store.InsertRecords(Step.Numbers, Step.Records);
  } else {
    Store.Reorder(Step.Order, false);
    try {
      Store.InsertRecords(Step.Numbers, Step.Records);
    } catch (...) {
      Store.Reorder(Step.Order, true);
      throw;
    }
  }
  // Comes after the insertion because the edits use the numbers from before the step.
  Store.WriteFields(Step.Edits, false);
  --FDone;
  return &Step;
}

const TDeletion* TUndoHistory::Redo(TRecordStore& Store) {
  if (FDone == FSteps.size()) return nullptr;
  const TDeletion& Step = FSteps[FDone];
  Store.WriteFields(Step.Edits, true);
  Store.DeleteRecords(Step.Numbers);
  // A new order needs room for a copy of the records; without it the step stays undone.
  if (!Step.Order.empty()) {
    try {
      Store.Reorder(Step.Order, true);
    } catch (...) {
      // Puts the step back to undone; FDone has not moved, so Redo can be tried again.
      Store.InsertRecords(Step.Numbers, Step.Records);
      Store.WriteFields(Step.Edits, false);
      throw;
    }
  }
  ++FDone;
  return &Step;
}

void TUndoHistory::Clear() {
  FSteps.clear();
  FDone = 0;
  // Must follow the reset of FDone, which it copies into FSavedAt.
  MarkSaved();
}

void TUndoHistory::MarkSaved() {
  FSavedAt = FDone;
  FLostToSave = 0;
  FLostEdits = 0;
  FOverwritten = false;
}

void TUndoHistory::MarkFileOverwritten() { FOverwritten = true; }

std::int64_t TUndoHistory::DeletedBy(std::size_t First, std::size_t Last) const {
  std::int64_t Records = 0;
  for (std::size_t Index = First; Index < Last; ++Index) Records += FSteps[Index].Count();
  return Records;
}

std::int64_t TUndoHistory::EditedBy(std::size_t First, std::size_t Last) const {
  std::int64_t Records = 0;
  // Adds up per step, so a record edited by two steps counts twice.
  for (std::size_t Index = First; Index < Last; ++Index) Records += FSteps[Index].EditedCount();
  return Records;
}

TUnsavedChanges TUndoHistory::Unsaved() const {
  if (FOverwritten) return {0, 0, true};
  // Steps done since the save have deleted records the file still holds: saved at 2 and now at 4,
  // steps 2 and 3 count.
  if (FDone >= FSavedAt) {
    return {DeletedBy(FSavedAt, FDone), FLostToSave, false, EditedBy(FSavedAt, FDone) + FLostEdits};
  }
  // Here the store was undone past the save, so the same sums count as restored: saved at 3 and
  // now at 1, steps 1 and 2 are back in the store but not in the file.
  return {0, DeletedBy(FDone, FSavedAt) + FLostToSave, false,
          EditedBy(FDone, FSavedAt) + FLostEdits};
}

}  // namespace history
