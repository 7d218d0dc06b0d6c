// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/RecordReading.h"

#include <algorithm>
#include <string>

#include "window/StaticText.h"

namespace window {

namespace {

// An optional "+" and the digits 0-9, at least one.
bool IsRecordNumber(const QString& Text) {
  const qsizetype Start = Text.startsWith(u'+') ? 1 : 0;
  if (Start == Text.size()) return false;
  // The range is spelled out because QChar::isDigit would also accept digits of other scripts.
  return std::all_of(Text.begin() + Start, Text.end(),
                     [](QChar Character) { return Character >= u'0' && Character <= u'9'; });
}

}  // namespace

// A text of digits alone is settled as a number and never tried as a date: with 30 records, "2024"
// gives a Problem. One of Number, Date and Problem is set on return.
TRecordOrDate ReadRecordOrDate(const history::TRecordStore& Store, const QString& Text) {
  TRecordOrDate Reading;
  if (IsRecordNumber(Text)) {
    const std::int32_t Count = Store.RecordCount();
    // Leading zeros go before the length is tested, so "+00000000012" still names record 12; the
    // last digit stays, so "000" becomes "0".
    QString Digits = Text.startsWith(u'+') ? Text.mid(1) : Text;
    while (Digits.size() > 1 && Digits.front() == u'0') Digits.remove(0, 1);
    // More digits than any record number has name no record.
    const qlonglong Value = Digits.size() <= 10 ? Digits.toLongLong() : -1;
    // Zero and the -1 of an overlong number both fail here, and Count bounds the rest, so the cast
    // to 32 bits loses nothing.
    if (Value < 1 || Value > Count) {
      Reading.Problem =
          QStringLiteral("There is no record %1: the file holds %2.")
              .arg(Digits, Counted(static_cast<std::size_t>(Count), "record", "records"));
    } else {
      Reading.Number = static_cast<std::int32_t>(Value);
    }
    return Reading;
  }
  dates::TParsedDate Parsed = dates::ParseDate(Text.toStdString());
  if (!Parsed.Time) {
    Reading.Problem = QString::fromStdString(Parsed.Problem) + u'.';
  } else {
    Reading.Date = std::move(Parsed);
  }
  return Reading;
}

}  // namespace window
