#!/usr/bin/python3
"""The matplotlib yardstick of the benchmarks: a data file of the program's
kind (sets separated by blank lines, '#' comments) drawn as lines, one per
set, with the Agg backend and written by savefig.
Usage: peer_matplotlib.py DATAFILE OUT.{pdf,svg,png}
The PNG is 1200 by 1200 pixels, the PDF and SVG pages 19 cm square, as the
program writes them."""
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

data, out = sys.argv[1], sys.argv[2]
with open(data) as f:
    text = f.read()
sets = []
for chunk in text.split("\n\n"):
    lines = [l for l in chunk.split("\n") if l and not l.startswith("#")]
    if not lines:
        continue
    v = np.array(" ".join(lines).split(), dtype=float).reshape(-1, 2)
    sets.append(v)
if out.endswith(".png"):
    fig = plt.figure(figsize=(12, 12), dpi=100)
else:
    fig = plt.figure(figsize=(19 / 2.54, 19 / 2.54))
ax = fig.add_subplot(1, 1, 1)
for v in sets:
    ax.plot(v[:, 0], v[:, 1], linewidth=0.75)
fig.savefig(out)
