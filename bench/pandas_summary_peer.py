#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The peer of meteodat-bench-summary: what a user would script instead of the daily summary.

pandas_summary_peer.py HISTORY OUT.csv reads the 56-byte records of HISTORY with numpy and
writes one line per day with pandas: the low, the high with their times, the mean and the
count of the outdoor temperature, humidity, relative pressure, wind and gust, and the day's
rain from the rises of the rain total (a day from 00:00 exclusive to 24:00 inclusive). Plain
means, not weighted by time, as a script would take them.
"""
import os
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


def main(source, target):
    count = os.path.getsize(source) // RECORD.itemsize
    records = np.fromfile(source, dtype=RECORD, count=count)
    times = pd.to_datetime("1899-12-30") + pd.to_timedelta(records["stamp"], unit="D")
    frame = pd.DataFrame({
        "temp": records["temp_out"].astype(np.float64),
        "humidity": records["humidity_out"].astype(np.float64),
        "pressure": records["pressure_rel"].astype(np.float64),
        "wind": records["wind"].astype(np.float64),
        "gust": records["gust"].astype(np.float64),
        "rain": np.clip(np.diff(records["rain_total"].astype(np.float64), prepend=np.nan), 0, None),
    }, index=times).sort_index()
    # The end of a day belongs to it.
    day = (frame.index - pd.Timedelta(milliseconds=1)).floor("D")
    groups = frame.groupby(day)
    columns = {}
    for name in ("temp", "humidity", "pressure", "wind", "gust"):
        column = groups[name]
        columns[name + "_min"] = column.min()
        columns[name + "_min_time"] = column.idxmin()
        columns[name + "_max"] = column.max()
        columns[name + "_max_time"] = column.idxmax()
        columns[name + "_mean"] = column.mean()
        columns[name + "_count"] = column.count()
    columns["rain"] = groups["rain"].sum()
    pd.DataFrame(columns).to_csv(target, float_format="%.2f")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
