#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The peer of meteodat-bench-check: the range-and-spike check a user would script instead.

pandas_check_peer.py HISTORY OUT.txt reads the 56-byte records of HISTORY with numpy and writes
to OUT.txt one line per finding, "RECORD;FIELD;KIND;VALUE": a value outside the range a home
station measures (the check's default limits), or a spike, a value whose jumps from both
neighbours, in opposite directions, exceed the field's limit while all three lie in range.
Vectorised throughout with numpy and pandas, doubles as a script would use; it does less than
meteodat-cli check (no time stamps, no derived values, no blocks of zero records).
"""
import sys

import numpy as np
import pandas as pd

RECORD = np.dtype([
    ("stamp", "<f8"), ("pressure_abs", "<f4"), ("pressure_rel", "<f4"),
    ("wind", "<f4"), ("sector", "<u4"), ("gust", "<f4"),
    ("rain_total", "<f4"), ("rain_relative", "<f4"),
    ("temp_in", "<f4"), ("temp_out", "<f4"),
    ("humidity_in", "<f4"), ("humidity_out", "<f4"), ("reserved", "V4"),
])

RANGES = {
    "temp_out": (-60.0, 60.0), "temp_in": (-20.0, 50.0),
    "humidity_out": (1.0, 100.0), "humidity_in": (1.0, 100.0),
    "pressure_abs": (850.0, 1100.0), "pressure_rel": (850.0, 1100.0),
    "wind": (0.0, 50.0), "gust": (0.0, 50.0), "sector": (0.0, 15.0),
    "rain_total": (0.0, np.inf), "rain_relative": (0.0, np.inf),
}
SPIKES = {
    "temp_out": 10.0, "temp_in": 10.0, "pressure_abs": 10.0, "pressure_rel": 10.0,
    "humidity_out": 30.0, "humidity_in": 30.0, "gust": 30.0,
}


def main(source, target):
    records = np.fromfile(source, dtype=RECORD)
    frames = []
    for field, (low, high) in RANGES.items():
        values = pd.Series(records[field].astype(np.float64))
        inside = values.between(low, high)
        bad = ~inside
        if bad.any():
            frames.append(pd.DataFrame({"record": values.index[bad] + 1, "field": field,
                                        "kind": "range", "value": values[bad]}))
        limit = SPIKES.get(field)
        if limit is None:
            continue
        before = values - values.shift(1)
        after = values - values.shift(-1)
        neighbours = inside & inside.shift(1, fill_value=False) & inside.shift(-1, fill_value=False)
        spike = neighbours & (before.abs() > limit) & (after.abs() > limit) & (before * after > 0)
        if spike.any():
            frames.append(pd.DataFrame({"record": values.index[spike] + 1, "field": field,
                                        "kind": "spike", "value": values[spike]}))
    found = (pd.concat(frames).sort_values(["record", "field"], kind="stable") if frames
             else pd.DataFrame(columns=["record", "field", "kind", "value"]))
    found.to_csv(target, sep=";", index=False, header=False, float_format="%.1f")
    print(f"{len(found)} findings in {len(records)} records")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
