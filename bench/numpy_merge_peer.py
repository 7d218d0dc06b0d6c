#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# numpy_merge_peer.py IN... OUT: the merge a user would script with numpy, for the merge
# benchmark: the history files' records together, stably sorted by time stamp, one record kept
# of each millisecond (the first file's), written to OUT.
import sys

import numpy as np

Record = np.dtype([("time", "<f8"), ("rest", "V48")])


def main(arguments):
    *sources, target = arguments
    records = np.concatenate([np.fromfile(name, dtype=Record) for name in sources])
    records = records[np.argsort(records["time"], kind="stable")]
    milliseconds = np.rint(records["time"] * 86_400_000).astype(np.int64)
    first = np.ones(len(records), dtype=bool)
    first[1:] = milliseconds[1:] != milliseconds[:-1]
    records[first].tofile(target)


if __name__ == "__main__":
    main(sys.argv[1:])
