#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The peer of meteodat-bench-export: what a user would script instead of the export.

pandas_export_peer.py HISTORY OUT.csv reads the 56-byte records of HISTORY with numpy and
writes the export's fifteen columns with pandas: the record number, the date and time, the two
pressures, the temperatures and humidities, the dew point (the Tetens form of Magnus), the wind in km/h, its
direction in degrees, the wind chill (the 2001 index above 4.8 km/h), the gust and the rain,
one decimal each, ';'-separated, decimal commas, CR LF line ends, Windows-1252. Doubles
throughout, as a script would; the texts need not match the export's to the byte.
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
    temp = records["temp_out"].astype(np.float64)
    humidity = records["humidity_out"].astype(np.float64)
    wind = records["wind"].astype(np.float64) * 3.6
    with np.errstate(all="ignore"):
        gamma = np.log10(humidity / 100.0) + 7.5 * temp / (237.7 + temp)
        dew_point = 237.7 * gamma / (7.5 - gamma)
        power = wind ** 0.16
        chill = np.where(wind < 4.8, temp,
                         13.12 + 0.6215 * temp - 11.37 * power + 0.3965 * temp * power)
    stamps = pd.to_datetime(records["stamp"], unit="D", origin="1899-12-30", errors="coerce")
    table = pd.DataFrame({
        "#": np.arange(1, count + 1),
        "Date": stamps.strftime("%d/%m/%Y %H:%M:%S"),
        "Abs Pressure": records["pressure_abs"],
        "Relative Pressure": records["pressure_rel"],
        "Ext. temperature (\u00b0C)": temp,
        "Ext. humidity (%RH)": humidity,
        "Int. temperature (\u00b0C)": records["temp_in"],
        "int. humidity (%RH)": records["humidity_in"],
        "Point de ros\u00e9e (\u00b0C)": dew_point,
        "Vitesse du vent (km/h)": wind,
        "Direction du vent (\u00b0)": records["sector"] * 22.5,
        "WindChill Temp (\u00b0C)": chill,
        "Rafale vent (km/h)": records["gust"].astype(np.float64) * 3.6,
        "Pluie cumul\u00e9e (mm)": records["rain_total"],
        "Pluie relative (mm)": records["rain_relative"],
    })
    table.to_csv(target, sep=";", decimal=",", float_format="%.1f", index=False,
                 lineterminator="\r\n", encoding="cp1252")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: pandas_export_peer.py HISTORY OUT.csv")
    main(sys.argv[1], sys.argv[2])
