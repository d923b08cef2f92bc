"""Shared fixtures: the public SPC samples (SPC_SAMPLES_DIR, else ../shared/samples/spc
beside the source tree; tests that need them are skipped without them), copied before use,
as the component holds a file it opens for itself alone."""

import os
import pathlib
import shutil

import pytest

SAMPLES = pathlib.Path(os.environ.get("SPC_SAMPLES_DIR") or
                       pathlib.Path(__file__).resolve().parents[2] / ".." / "shared" / "samples" / "spc")


@pytest.fixture
def sample(tmp_path):
    """sample(name): the path of a copy of that sample in the test's own folder."""
    if not (SAMPLES / "manifest.tsv").exists():
        pytest.skip(f"no SPC samples at {SAMPLES}")

    def copy(name):
        target = tmp_path / "samples" / name
        target.parent.mkdir(exist_ok=True)
        shutil.copyfile(SAMPLES / name, target)
        return target
    return copy
