// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "history/HistoryRecord.h"
#include "history/RecordStore.h"

namespace history {

// One step as the undo history keeps it: a deletion, or a repair. A deletion holds the numbers
// the records had before it, ascending, each once, and the records themselves in the same
// order, byte for byte. A repair first writes its field edits (numbered as before the step),
// then deletes its records, then puts the records in Order (see TRecordStore::Reorder; empty
// for none).
struct TDeletion {
  std::vector<std::int32_t> Numbers;
  TRecords Records;
  std::vector<TFieldEdit> Edits;
  std::vector<std::uint32_t> Order;

  std::int32_t Count() const { return static_cast<std::int32_t>(Numbers.size()); }
  // The records whose fields the step changes.
  std::int64_t EditedCount() const;
};

// How the store differs from its file on disk as last loaded or saved: records the file still
// holds that the store has deleted, records the store holds again that the file no longer has,
// or, once other records were written over the file (a part of them, a text export), a
// difference that is not known.
struct TUnsavedChanges {
  std::int64_t Deleted = 0;
  std::int64_t Restored = 0;
  bool Unknown = false;
  // Records whose fields a repair changed, or changed back, since the save; or put in a new order.
  std::int64_t Edited = 0;

  bool Any() const { return Deleted > 0 || Restored > 0 || Unknown || Edited > 0; }
  friend bool operator==(const TUnsavedChanges&, const TUnsavedChanges&) = default;
};

// The number that record Number has after Deleted (record numbers ascending, each once) are
// deleted, or when it was one of them, the number of the record that took its place: Number
// less the deleted records before it. Never fails.
std::int32_t NumberAfterDeletion(std::int32_t Number, std::span<const std::int32_t> Deleted);

// The undo history of a store's deletions since its file was loaded: each deletion one step,
// undone by putting its records back where they were and redone by deleting them again, and the
// place of the last save among the steps. A new deletion drops the steps undone before it.
//
// Every operation takes the store the steps were made on, changed since only through this
// history; after the store is loaded or cleared, Clear() starts a new history. A step returned
// stays valid until the next Delete or Clear.
class TUndoHistory {
 public:
  // Deletes the records of Numbers from Store as Store.DeleteRecords(Numbers) does, as one step
  // that Undo takes back, and drops the steps undone before. Returns the step, or nullptr when
  // no number names a record (nothing then changes). Throws std::bad_alloc, the store and the
  // history then as they were.
  const TDeletion* Delete(TRecordStore& Store, std::span<const std::int32_t> Numbers);

  // A repair as one step: writes the New bits of Edits (numbers before the step, within the
  // store), deletes the records of Removed (ascending, each once, within the store), then asks
  // OrderOf (when given) for an order of the records as they are then, which it puts on them
  // unless it is empty. Drops the steps undone before. Returns the step, or nullptr when it
  // changes nothing. Throws std::bad_alloc or EOutOfMemory, and what OrderOf throws; the store
  // and the history are then as they were.
  const TDeletion* Repair(
      TRecordStore& Store, std::vector<TFieldEdit> Edits, std::span<const std::int32_t> Removed,
      const std::function<std::vector<std::uint32_t>(const TRecordStore&)>& OrderOf = {});

  bool CanUndo() const { return FDone > 0; }
  bool CanRedo() const { return FDone < FSteps.size(); }
  // The steps done and the steps undone that Redo can do again.
  std::size_t UndoCount() const { return FDone; }
  std::size_t RedoCount() const { return FSteps.size() - FDone; }

  // Takes back the last step done: its order undone, its records back at their numbers, its
  // fields as they were, so that the store is what it was before that step, byte for byte. Returns
  // the step, or nullptr when there is none. Throws std::bad_alloc when the store cannot grow, the
  // store and the history then as they were; std::invalid_argument when Store is not the one the
  // steps were made on.
  const TDeletion* Undo(TRecordStore& Store);

  // Does the last step undone again. Returns the step, or nullptr when there is none. Throws
  // nothing, but EOutOfMemory for a step that puts a new order on the records, the store and the
  // history then as they were.
  const TDeletion* Redo(TRecordStore& Store);

  // No steps, and the store as it is now counts as saved: after a load. Throws nothing.
  void Clear();

  // The store as it is now has been written whole over its file. Throws nothing.
  void MarkSaved();
  // Other records than the store's have been written over its file: its difference from the
  // store is no longer known, until the next MarkSaved or Clear. Throws nothing.
  void MarkFileOverwritten();

  // How the store differs from its file, from the steps between the last save and now. Throws
  // nothing.
  TUnsavedChanges Unsaved() const;

 private:
  // The records deleted by the steps First .. Last - 1, and the records they edited.
  std::int64_t DeletedBy(std::size_t First, std::size_t Last) const;
  std::int64_t EditedBy(std::size_t First, std::size_t Last) const;
  // Drops the steps undone, ahead of a new step.
  void DropUndone();

  std::vector<TDeletion> FSteps;
  // The steps done: FSteps[0 .. FDone - 1]; the others were undone.
  std::size_t FDone = 0;
  // The last save: the store after the first FSavedAt steps, less the records of steps since
  // dropped (FLostToSave), which the file lacks and the store has again.
  std::size_t FSavedAt = 0;
  std::int64_t FLostToSave = 0;
  std::int64_t FLostEdits = 0;
  bool FOverwritten = false;
};

}  // namespace history
