#!/usr/bin/python3
"""Plots a few spectra of a container over their tValues, as a PNG (matplotlib, no display).

    /usr/bin/python3 examples/plot_series.py [CONTAINER] [OUT.png] [--spectra N]

CONTAINER defaults to build/run/spectra.orv, which scripts/run.sh writes; OUT.png to
series.png beside it. N spectra (default 6), spread evenly over the container, are drawn one
above the other in the order of their tValues, each in the colour of its tValue and labelled
with it.
"""

import argparse
import os
import sys

import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import orvlib  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def title(name, units):
    return f"{name} / {units}" if units else name


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("container", nargs="?", default=os.path.join(ROOT, "build", "run", "spectra.orv"))
    parser.add_argument("output", nargs="?")
    parser.add_argument("--spectra", type=int, default=6, help="how many spectra to draw (default 6)")
    args = parser.parse_args()
    output = args.output or os.path.join(os.path.dirname(os.path.abspath(args.container)), "series.png")
    if not os.path.exists(args.container):
        sys.exit(f"{args.container}: no such container; scripts/run.sh writes build/run/spectra.orv")

    with orvlib.open(args.container) as c:
        if c.spectrum_item is None or len(c) == 0:
            sys.exit(f"{args.container}: holds no spectra")
        item = next(i for i in c.subfile_items if i.name == c.spectrum_item)
        count = len(c)
        chosen = np.unique(np.linspace(0, count - 1, max(1, min(args.spectra, count))).round().astype(int))
        spectra = sorted((c[int(i)] for i in chosen), key=lambda s: (s.t, s.index))

    t = np.array([s.t for s in spectra])
    colours = plt.get_cmap("viridis")
    norm = plt.Normalize(t.min(), t.max() if t.max() > t.min() else t.min() + 1)
    # One spectrum above the other, a step apart of most of a spectrum's own spread.
    step = 0.6 * np.median([np.percentile(s.y, 99) - np.percentile(s.y, 1) for s in spectra])
    figure, axes = plt.subplots(figsize=(9, 6), layout="constrained")
    for k, s in enumerate(spectra):
        axes.plot(s.x, s.y + k * step, color=colours(norm(s.t)), linewidth=0.8)
        axes.annotate(f"t = {s.t:g} (subfile {s.index})", (s.x[-1], s.y[-1] + k * step), xytext=(4, 0),
                      textcoords="offset points", va="center", fontsize="small")
    x_axis = item.axes[0] if item.axes else None
    axes.set_xlabel(title(x_axis.name, x_axis.units) if x_axis else "point")
    axes.set_ylabel(f"{title(item.quantity, item.units) or item.name}, spectra offset by {step:.3g}")
    axes.set_title(f"{len(spectra)} of the {count} spectra of {os.path.basename(args.container)}")
    low, high = min(s.x.min() for s in spectra), max(s.x.max() for s in spectra)
    axes.set_xlim(low, high + 0.2 * (high - low))  # room for the labels
    figure.colorbar(plt.cm.ScalarMappable(norm=norm, cmap=colours), ax=axes, label="tValue")
    figure.savefig(output, dpi=120)
    print(f"wrote {output}: {len(spectra)} spectra, tValues {t.min():g} to {t.max():g}")


if __name__ == "__main__":
    main()
