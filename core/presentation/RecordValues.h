// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

#include "history/HistoryRecord.h"

namespace presentation {

// A record's values as numbers, for outputs that carry numbers rather than texts. A value that
// a record does not give (not finite, or a derivation that faults or has no meaning) is the
// quiet not-a-number NoValueBits, to be told by its bits (weather::IsNanSingle), never in a
// comparison: an ordered comparison with a not-a-number raises the invalid flag that the
// derivations read as their own fault. None of these throws.
inline constexpr std::uint32_t NoValueBits = 0x7fc0'0000;

// The single a finite double rounds to, or NoValueBits when it is not finite or beyond the
// singles.
float ToSingle(double Value);

// The stored single at Offset when it is finite.
float StoredValue(const history::THistoryRecord& Record, std::size_t Offset);

// The dew point as the grid makes it, from the outdoor temperature and humidity.
float DewPointValue(const history::THistoryRecord& Record);

// The wind chill as the grid makes it: none where the wind speed is not a number or above the
// limit (the grid shows "--").
float WindChillValue(const history::THistoryRecord& Record);

// The wind speed and the gust in km/h as the grid shows them: none where the speed is not a
// number or above the limit (the grid shows "--").
float WindSpeedValue(const history::THistoryRecord& Record);
float GustValue(const history::THistoryRecord& Record);

// The wind direction in degrees, sector times 22.5 (also for a sector beyond 15), where the grid
// shows it: none where the wind speed is not a number or above the limit.
float WindDirectionValue(const history::THistoryRecord& Record);

}  // namespace presentation
