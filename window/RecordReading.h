// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "dates/DateRange.h"
#include "history/RecordStore.h"

namespace window {

// What a user typed to name a record (in the Go to and Delete range windows): a record number of
// the store, an optional "+" and the digits 0-9, or a date and time as dates::ParseDate reads
// it; or why it names neither.
struct TRecordOrDate {
  // The record number, 1 to the store's record count, when the text is a number.
  std::int32_t Number = 0;
  // The date, when the text is one that parsed.
  std::optional<dates::TParsedDate> Date;
  // Why the text names no record: a number beyond the store ("There is no record 50: the file
  // holds 30 records.") or what keeps it from being a date, each a sentence with its full stop;
  // empty otherwise.
  QString Problem;
};

// Reads Text (trimmed already) against Store. Throws only std::bad_alloc.
TRecordOrDate ReadRecordOrDate(const history::TRecordStore& Store, const QString& Text);

}  // namespace window
