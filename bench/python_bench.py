#!/usr/bin/python3
"""The Python package against what it is held to, and prints its own table.

    /usr/bin/python3 bench/python_bench.py [--repetitions N] [--dir PATH] [--json FILE] [--no-build]

Builds the libraries and bench_records in build/bench-linux (Release, as bench/run.py does)
and installs the Python package from there into a folder of its own, which this run imports.
Rows:
  - read_all of 10,000 subfiles of 64 KiB against numpy.fromfile of the same file;
  - reading 10,000 subfiles of 1 KiB (read_all, and iterating subfile by subfile) against
    the C loop of bench_records (container_read/1024: orv_readSubfile and orv_readParam per
    subfile), per subfile;
  - opening the SPC file of 1,000 spectra of 4,096 float points that bench_spc uses into
    numpy (x, y and z) against a raw read of it.
Every figure is the median of N repetitions (default 7), ours and the reference interleaved
(the C loop runs as one process per repetition, between the Python ones). Each of the three
groups runs in a process of its own, which writes its file, puts it on the disk and reads it
once before the measuring starts, so all reads come from the page cache.
"""

import argparse
import json
import os
import platform
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
COUNT = 10000
# As bench_support: every record field and a tValue column; a "Gain" header item, a float
# "Spectrum" over a computed axis.
RECORD_FLAGS = 0x01 | 0x04 | 0x08 | 0x10 | 0x20
SPC_SPECTRA, SPC_POINTS = 1000, 4096


def build(build_dir, package_dir):
    subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_BENCHMARKS=ON",
                    "-DWARNINGS_AS_ERRORS=ON", f"-DPYTHON3={sys.executable}"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "-j", str(os.cpu_count() or 2), "--target", "orvlib", "pellix",
                    "orvlib_bulk", "bench_records"], check=True, stdout=subprocess.DEVNULL)
    # A user base of its own: the install puts the package into its user folder.
    env = dict(os.environ, PYTHONUSERBASE=package_dir)
    subprocess.run(["cmake", "--install", build_dir, "--component", "python", "--prefix", package_dir], env=env,
                   check=True, stdout=subprocess.DEVNULL)
    done = subprocess.run([sys.executable, "-c", "import site; print(site.getusersitepackages())"], env=env,
                          check=True, capture_output=True, text=True)
    return done.stdout.strip()


def write_container(orvlib, path, points):
    items = dict(header=[orvlib.Item("Gain", "double")],
                 subfile=[orvlib.Item("Spectrum", "float", axes=[orvlib.Axis(points, range=(400.0, 4000.0))])])
    values = (np.arange(points) % 977 * 0.5).astype(np.float32)
    rows = np.repeat(values[None, :], COUNT, axis=0)
    rows[:, 0] = np.arange(COUNT)
    with orvlib.create(path, flags=RECORD_FLAGS, data_origin="Bench", application="orvlib benchmarks",
                       description="Spectra", estimated_subfiles=COUNT, **items) as c:
        c.extend(0.25 * np.arange(COUNT) + 1000.0, rows)


def write_spc(path):
    """The float file of bench_spc: the same bytes."""
    header = np.zeros(512, np.uint8)
    header[0], header[1], header[3], header[28] = 0x04, 0x4B, 0x80, 13
    header[4:28] = np.frombuffer(np.array([(SPC_POINTS, 400.0, 3500.0, SPC_SPECTRA)],
                                          dtype="<i4,<f8,<f8,<i4").tobytes(), np.uint8)
    records = np.zeros((SPC_SPECTRA, 32 + 4 * SPC_POINTS), np.uint8)
    s, i = np.arange(SPC_SPECTRA)[:, None], np.arange(SPC_POINTS)[None, :]
    records[:, 1] = 0x80
    records[:, 2:4] = np.arange(SPC_SPECTRA, dtype="<u2")[:, None].view(np.uint8)
    records[:, 4:8] = (0.5 * np.arange(SPC_SPECTRA, dtype="<f4"))[:, None].view(np.uint8)
    values = (1000.0 + 800.0 * np.sin(0.003 * i + 0.05 * s) + 0.0137 * i).astype("<f4")
    records[:, 32:] = values.view(np.uint8)
    with open(path, "wb") as out:
        out.write(header.tobytes() + records.tobytes())


def timed(function):
    start = time.perf_counter()
    function()
    return time.perf_counter() - start


def c_loop(build_dir, folder):
    """Seconds of one run of bench_records' container_read/1024 (10,000 subfiles, open to close)."""
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run([os.path.join(build_dir, "bin", "bench_records"), f"--dir={folder}",
                        "--benchmark_filter=^container_read/1024/", f"--benchmark_out={out.name}",
                        "--benchmark_out_format=json"], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        with open(out.name) as report:
            entry = json.load(report)["benchmarks"][0]
    return entry["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[entry["time_unit"]]


def measure(pairs, repetitions):
    """Medians of each (ours, reference) pair, their repetitions interleaved."""
    results = {name: ([], []) for name in pairs}
    for _ in range(repetitions):
        for name, (ours, reference) in pairs.items():
            results[name][0].append(ours())
            results[name][1].append(reference())
    return {name: (statistics.median(a), statistics.median(b)) for name, (a, b) in results.items()}


def run_group(group, args, site_dir):
    """Medians (ours, reference) of the pairs of one group, in seconds; run in a process of
    its own, so that no group finds the memory as another left it."""
    sys.path.insert(0, site_dir)
    import orvlib
    import pellix

    folder = tempfile.mkdtemp(prefix="python-bench-", dir=os.path.abspath(args.dir))
    try:
        path = os.path.join(folder, {"64k": "read-64k.orv", "1k": "read-1k.orv", "spc": "spectra-float.spc"}[group])
        if group == "spc":
            write_spc(path)
        else:
            write_container(orvlib, path, (64 if group == "64k" else 1) * 1024 // 4)
        # On the disk before the measuring: writing back dirty pages would slow the first reads.
        descriptor = os.open(path, os.O_RDONLY)
        os.fsync(descriptor)
        os.close(descriptor)
        buffer = bytearray(os.path.getsize(path))

        def read_all():
            with orvlib.open(path) as c:
                c.read_all("Spectrum")

        def iterate():
            with orvlib.open(path) as c:
                for _ in c:
                    pass

        def open_spc():
            with pellix.open(path) as f:
                f.x, f.y, f.z

        def raw_read():
            with open(path, "rb", buffering=0) as f:
                f.readinto(buffer)

        pairs = {
            "64k": {"read_all 64 KiB": (lambda: timed(read_all), lambda: timed(lambda: np.fromfile(path, np.uint8)))},
            "1k": {"read_all 1 KiB": (lambda: timed(read_all), lambda: c_loop(args.build_dir, folder)),
                   "iterate 1 KiB": (lambda: timed(iterate), lambda: c_loop(args.build_dir, folder))},
            "spc": {"open SPC": (lambda: timed(open_spc), lambda: timed(raw_read))},
        }[group]
        for ours, reference in pairs.values():  # every file into the page cache, every path warm
            ours(), reference()
        return {"medians": measure(pairs, args.repetitions), "file_size": len(buffer)}
    finally:
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))
        os.rmdir(folder)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--repetitions", type=int, default=7)
    parser.add_argument("--dir", default=tempfile.gettempdir(), help="folder for the benchmark files")
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "bench-linux"))
    parser.add_argument("--json", metavar="FILE", help="also write the rows as JSON to FILE")
    parser.add_argument("--no-build", action="store_true", help="use what is built and installed already")
    parser.add_argument("--group", help=argparse.SUPPRESS)  # one group, in a process of its own
    parser.add_argument("--site-dir", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.group:
        json.dump(run_group(args.group, args, args.site_dir), sys.stdout)
        return 0

    package_dir = os.path.join(args.build_dir, "python-package")
    if args.no_build:
        env = dict(os.environ, PYTHONUSERBASE=package_dir)
        site_dir = subprocess.run([sys.executable, "-c", "import site; print(site.getusersitepackages())"],
                                  env=env, check=True, capture_output=True, text=True).stdout.strip()
    else:
        site_dir = build(args.build_dir, package_dir)
    medians, sizes = {}, {}
    for group in ("64k", "1k", "spc"):
        print(f"running the group {group}: {args.repetitions} repetitions", file=sys.stderr, flush=True)
        done = subprocess.run([sys.executable, os.path.abspath(__file__), "--group", group, "--site-dir", site_dir,
                               "--dir", args.dir, "--build-dir", args.build_dir, "--repetitions",
                               str(args.repetitions)], check=True, stdout=subprocess.PIPE, text=True)
        result = json.loads(done.stdout)
        medians.update(result["medians"])
        sizes[group] = result["file_size"]
    megabytes = lambda size, seconds: f"{size / seconds / 1e6:.0f} MB/s"  # noqa: E731
    per_subfile = lambda seconds: f"{seconds / COUNT * 1e6:.2f} µs a subfile"  # noqa: E731
    spectra_bytes = COUNT * 64 * 1024
    rows = []
    ours, reference = medians["read_all 64 KiB"]
    rows.append(("read_all, 10,000 subfiles of 64 KiB", megabytes(spectra_bytes, ours),
                 f"{megabytes(spectra_bytes, reference)} (numpy.fromfile of the file)", reference / ours, ">= 0.5",
                 reference / ours >= 0.5))
    for key, title in (("read_all 1 KiB", "read_all, 10,000 subfiles of 1 KiB"),
                       ("iterate 1 KiB", "iterating subfile by subfile, 10,000 of 1 KiB")):
        ours, reference = medians[key]
        rows.append((title, per_subfile(ours), f"{per_subfile(reference)} (C loop of bench_records)", ours / reference,
                     "<= 2 (time)", ours / reference <= 2.0))
    ours, reference = medians["open SPC"]
    size = sizes["spc"]
    rows.append(("SPC file of 1,000 x 4,096 floats into numpy (x, y, z)", megabytes(size, ours),
                 f"{megabytes(size, reference)} (raw read)", reference / ours, ">= 0.5", reference / ours >= 0.5))

    cpu = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo") if line.startswith("model name")),
               "unknown")
    print(f"Machine: {os.cpu_count()} cores, {cpu}, Linux {platform.release()}, Python {platform.python_version()}, "
          f"numpy {np.__version__}")
    header = ("benchmark", "ours", "reference", "ratio", "target", "met")
    lines = [(name, a, b, f"{ratio:.2f}", target, "yes" if met else "NO") for name, a, b, ratio, target, met in rows]
    widths = [max(len(line[i]) for line in [header] + lines) for i in range(len(header))]
    print("| " + " | ".join(h.ljust(w) for h, w in zip(header, widths)) + " |")
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for line in lines:
        print("| " + " | ".join(c.ljust(w) for c, w in zip(line, widths)) + " |")
    if args.json:
        with open(args.json, "w") as out:
            json.dump({"repetitions": args.repetitions, "medians_seconds": medians,
                       "rows": [dict(zip(header, row)) for row in rows]}, out, indent=2)
            out.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
