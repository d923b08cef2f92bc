"""examples/plot_series.py draws a container's spectra into a PNG."""

import pathlib
import subprocess
import sys

import numpy as np

import orvlib

EXAMPLE = pathlib.Path(__file__).resolve().parents[2] / "examples" / "plot_series.py"


def test_plot_series_writes_a_png(tmp_path):
    item = orvlib.Item("Spectrum", "float", axes=[orvlib.Axis(50, "Raman Shift", "cm-1", range=(100, 600))])
    with orvlib.create(tmp_path / "series.orv", subfile=[item]) as c:
        c.extend(np.arange(10) * 2.5, np.sin(np.linspace(0, 3, 50)) * np.arange(1, 11)[:, None])
    done = subprocess.run([sys.executable, str(EXAMPLE), str(tmp_path / "series.orv"), "--spectra", "4"],
                          capture_output=True, text=True, check=True)
    assert done.stdout.strip() == f"wrote {tmp_path / 'series.png'}: 4 spectra, tValues 0 to 22.5"
    assert (tmp_path / "series.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
