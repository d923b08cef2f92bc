#!/usr/bin/env python3
"""Builds the benchmark programs, runs them and prints each figure beside its reference.

    bench/run.py [--repetitions N] [--dir PATH] [--json FILE] [--only GROUP ...] [--no-build]

Needs libbenchmark-dev and libhdf5-dev besides the build's own packages; the programs are
built with -DBUILD_BENCHMARKS=ON in build/bench-linux. Every figure is the median of N
repetitions (default 5). Benchmarks that are compared with each other run in one process
with their repetitions interleaved, so that a slow moment of the machine falls on both
sides alike. --dir picks the folder (and so the file system) the files go to; the default
is the system's temp folder, which needs about 12 GB free. --json also writes the rows to
FILE. Missed targets show in the table; the exit status only says whether the programs ran.
"""

import argparse
import json
import os
import platform
import re
import subprocess
import sys
import tempfile
from dataclasses import dataclass
from typing import Optional

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SIZES = [(1024, "1 KiB"), (64 * 1024, "64 KiB"), (1024 * 1024, "1 MiB")]


@dataclass
class Run:
    """One process: a program and the benchmarks (a --benchmark_filter) it runs together."""
    group: str
    program: str
    pattern: str


@dataclass
class Row:
    """One line of the table: our benchmark against a reference benchmark.

    kind "throughput" compares bytes per second, "time" compares the time per iteration; the
    ratio is our speed over the reference's either way. kind "time taken" is the other way
    round: our time over the reference's. kind "memory" compares two counters
    of one benchmark, `ours` naming the benchmark and `reference` the counter it is held
    against; the ratio is the peak over that counter. A target is a least ratio ("ratio",
    x), a ratio to exceed ("above", x), a greatest ratio ("at most", x) or a time per
    iteration to stay under, in the benchmark's unit ("time", x).
    """
    name: str
    ours: str
    reference: str
    reference_label: str
    kind: str
    target: Optional[tuple] = None


def records_runs():
    runs = []
    for size, _ in SIZES:
        # Appending and reading in separate processes: at 1 MiB the written file and the
        # one read back would not both fit in the page cache.
        # The appends, the durable close and both together, with their references.
        runs.append(Run("records", "bench_records", f"_append(_without_close)?/{size}/|_close/{size}/"))
        runs.append(Run("records", "bench_records", f"_read(_random)?/{size}/"))
        runs.append(Run("hdf5", "bench_hdf5", f"_append/{size}/"))
        runs.append(Run("hdf5", "bench_hdf5", f"_read(_random)?/{size}/"))
    return runs


RUNS = records_runs() + [
    Run("table", "bench_table", "get_index_column|memory_get_index|_open/"),
    Run("table", "bench_table", "get_index_fixed"),
    Run("table", "bench_table", "get_index_variable"),
    Run("table", "bench_table", "delete_half"),
    Run("header", "bench_header_block", "header_text|raw_texts"),
    Run("spc", "bench_spc", "spc_open/|raw_read_spc"),
    Run("spc", "bench_spc", "spc_save|raw_write"),
    Run("spc", "bench_spc", "_export/"),
    Run("spc", "bench_spc", "spc_open_memory"),
    Run("import", "bench_import", "."),
    Run("export", "bench_export", "_csv/diode_array/"),
    Run("export", "bench_export", "_csv/long_series/"),
]

# HDF5 at least 5 and 2.5 times slower, and behind at 1 MiB.
HDF5_TARGETS = {1024: ("ratio", 5.0), 64 * 1024: ("ratio", 2.5), 1024 * 1024: ("above", 1.0)}


def records_rows():
    rows = []
    for size, label in SIZES:
        # "append" is the create and the 10,000 appends; the close, which makes the file
        # durable, has rows of its own, alone and with the appends.
        for title, ours, reference, raw_label, target in [
                ("append", "container_append_without_close", "raw_append", "raw pwrite", 0.85),
                ("read in order", "container_read", "raw_read", "raw pread", 0.8),
                ("read in random order", "container_read_random", "raw_read_random", "raw pread", 0.8)]:
            rows.append(Row(f"{title}, {label}", f"{ours}/{size}", f"{reference}/{size}", raw_label, "throughput",
                            ("ratio", target)))
        # What the format and the interface add to plain I/O: a checksum per record and a
        # copy between the caller's array and the record.
        for title, ours, reference, raw_label in [
                ("append", "container_append_without_close", "raw_checked_append", "pwrite + checksum + copy"),
                ("read in order", "container_read", "raw_checked_read", "pread + checksum + copy")]:
            rows.append(Row(f"{title}, {label}, against the same work raw", f"{ours}/{size}",
                            f"{reference}/{size}", raw_label, "throughput"))
        # Against what any durable close must do: the same table and directory bytes behind
        # the records, fsync, header, fsync; and the whole against records made durable once.
        rows.append(Row(f"close after 10,000 appends, {label}", f"container_close/{size}", f"raw_close/{size}",
                        "raw tail + fsync + header + fsync", "time"))
        rows.append(Row(f"append and close, {label}", f"container_append/{size}", f"raw_synced_append/{size}",
                        "raw pwrite + fsync", "throughput"))
        for title, ours, benchmark in [("append", "container_append_without_close", "append"),
                                       ("read in order", "container_read", "read"),
                                       ("read in random order", "container_read_random", "read_random")]:
            rows.append(Row(f"{title}, {label}, against HDF5", f"{ours}/{size}", f"hdf5_{benchmark}/{size}", "HDF5",
                            "throughput", HDF5_TARGETS[size]))
    return rows


def spc_rows():
    rows = []
    for encoding, label in [("float", "float"), ("int32", "32-bit integer")]:
        rows += [
            Row(f"OpenFile, {label}", f"spc_open/{encoding}", f"raw_read_spc/{encoding}", "raw read",
                "throughput", ("ratio", 0.7)),
            Row(f"OpenFile peak memory, {label}", f"spc_open_memory/{encoding}", "file_and_16_per_point",
                "file + 16 B per point", "memory", ("at most", 1.2)),
            Row(f"SaveFile, {label}", f"spc_save/{encoding}", f"raw_write_spc/{encoding}", "raw write",
                "throughput"),
            # Saving waits until the file is on the disk before it replaces the old one.
            Row(f"SaveFile, {label}, against the same work raw", f"spc_save/{encoding}",
                f"raw_write_synced_spc/{encoding}", "raw write + fsync", "throughput"),
            Row(f"ExportToAscii, {label}", f"spc_export/{encoding}", f"fprintf_export/{encoding}",
                "fprintf loop", "throughput", ("ratio", 3.0)),
        ]
    return rows


def export_rows():
    # fprintf cannot write the shortest text that reads back: its loop writes the digits that
    # always do, so the two tables hold the same values in texts of different lengths.
    rows = []
    for shape, label in [("diode_array", "350 x 1,024"), ("long_series", "10,800 x 1,340")]:
        for sink, sink_label in [("devnull", "/dev/null"), ("file", "a file")]:
            rows.append(Row(f"export CSV, {label} floats, to {sink_label}", f"orvtool_csv/{shape}/{sink}",
                            f"fprintf_csv/{shape}/{sink}", "fprintf loop, %.17g X, %.9g Y: same values", "time",
                            ("ratio", 3.0)))
    return rows


def header_rows():
    rows = []
    for count, label in [(1000, "1,000"), (10000, "10,000"), (100000, "100,000")]:
        rows.append(Row(f"header block of {label} texts: directory, create, writes by name", f"header_texts/{count}",
                        f"raw_texts/{count}", "hash map + appended buffer", "time"))
        rows.append(Row(f"header block of {label} texts: writes by name", f"header_text_writes/{count}",
                        f"raw_texts/{count}", "hash map + appended buffer", "time"))
    return rows


ROWS = records_rows() + [
    Row("getIndex, 1,000,000 subfiles, tValue column", "container_get_index_column", "memory_get_index",
        "search in memory", "time", ("time", 50)),
    Row("getIndex, 1,000,000 subfiles, fixed size, no column", "container_get_index_fixed",
        "raw_get_index_fixed", "same preads", "time"),
    Row("getIndex, 1,000,000 subfiles, variable size, no column", "container_get_index_variable",
        "raw_get_index_variable", "same preads", "time"),
    Row("open 1,000,000 subfiles", "container_open", "raw_open", "raw pread of the same bytes", "time",
        ("time", 30)),
    Row("delete first half of 100,000 subfiles", "container_delete_half", "raw_delete_half",
        "raw move of the same bytes", "time"),
] + header_rows() + spc_rows() + export_rows() + [
    # The import reads every file twice (its own header walk, then the component) and writes
    # the container; it should grow in proportion to the files.
    Row("import of 10,800 SPC files, × the time", "orvtool_import/10800", "raw_read_series/10800",
        "reading the files' bytes", "time taken", ("at most", 3.0)),
    # The container's bytes must reach the disk before the import ends: the floor any durable
    # import meets, whatever it does besides.
    Row("import of 10,800 SPC files, against the floor", "orvtool_import/10800",
        "raw_read_and_durable_write_series/10800", "read the files + write the container's bytes + fsync",
        "time taken"),
    Row("import of 10,800 against 1,080 SPC files, × the time", "orvtool_import/10800",
        "orvtool_import/1080", "importing 1,080", "time taken", ("at most", 11.0)),
]


def build(build_dir):
    subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_BENCHMARKS=ON",
                    "-DWARNINGS_AS_ERRORS=ON"], check=True, stdout=subprocess.DEVNULL)
    programs = sorted({run.program for run in RUNS})
    subprocess.run(["cmake", "--build", build_dir, "-j", str(os.cpu_count() or 2), "--target", *programs],
                   check=True, stdout=subprocess.DEVNULL)


def run_benchmarks(build_dir, run, repetitions, folder):
    """The medians of one run, by benchmark name without the /real_time and /iterations parts."""
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        command = [os.path.join(build_dir, "bin", run.program), f"--dir={folder}",
                   f"--benchmark_filter={run.pattern}", f"--benchmark_repetitions={repetitions}",
                   "--benchmark_enable_random_interleaving=true", "--benchmark_report_aggregates_only=true",
                   f"--benchmark_out={out.name}", "--benchmark_out_format=json"]
        print(f"running {run.program} {run.pattern}", file=sys.stderr, flush=True)
        done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if done.returncode != 0:
            sys.stderr.write(done.stderr)
            raise SystemExit(f"{run.program} failed")
        with open(out.name) as report_file:
            report = json.load(report_file)
    for entry in report["benchmarks"]:
        if entry.get("error_occurred"):
            print(f"  {entry['name']}: {entry.get('error_message')}", file=sys.stderr)
    medians = {}
    for entry in report["benchmarks"]:
        if entry.get("aggregate_name") == "median" and not entry.get("error_occurred"):
            medians[re.sub(r"/(real_time|iterations:\d+)", "", entry["run_name"])] = entry
    return medians


UNIT_SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def figure(entry, kind):
    """(value, unit) of a median entry: bytes per second, or the time in its own unit."""
    if kind == "throughput":
        return entry["bytes_per_second"], "B/s"
    return entry["real_time"], entry["time_unit"]


def format_value(value, unit):
    if unit == "B":
        return f"{value / 1e6:.1f} MB"
    if unit == "B/s":
        for scale, name in ((1e9, "GB/s"), (1e6, "MB/s"), (1e3, "kB/s")):
            if value >= scale:
                return f"{value / scale:.2f} {name}"
        return f"{value:.0f} B/s"
    return f"{value:.3g} {unit}"


def evaluate(row, medians):
    if row.kind == "memory":
        ours = medians.get(row.ours)
        if ours is None:
            return None
        our_value, unit, ref_value, ref_unit = ours["peak_bytes"], "B", ours[row.reference], "B"
        ratio = our_value / ref_value
        return finish(row, our_value, unit, ref_value, ref_unit, ratio)
    ours, reference = medians.get(row.ours), medians.get(row.reference)
    if ours is None or reference is None:
        return None
    our_value, unit = figure(ours, row.kind)
    ref_value, ref_unit = figure(reference, row.kind)
    if row.kind == "throughput":
        ratio = our_value / ref_value
    elif row.kind == "time taken":
        ratio = (our_value * UNIT_SECONDS[unit]) / (ref_value * UNIT_SECONDS[ref_unit])
    else:
        ratio = (ref_value * UNIT_SECONDS[ref_unit]) / (our_value * UNIT_SECONDS[unit])
    return finish(row, our_value, unit, ref_value, ref_unit, ratio)


def finish(row, our_value, unit, ref_value, ref_unit, ratio):
    target_text, met = "", None
    if row.target is not None:
        what, limit = row.target
        if what == "ratio":
            target_text, met = f">= {limit:g}", ratio >= limit
        elif what == "above":
            target_text, met = f"> {limit:g}", ratio > limit
        elif what == "at most":
            target_text, met = f"<= {limit:g}", ratio <= limit
        else:
            target_text, met = f"< {limit:g} {unit}", our_value < limit
    return {"name": row.name, "ours": our_value, "reference": ref_value, "reference_is": row.reference_label,
            "unit": unit, "reference_unit": ref_unit, "ratio": ratio, "target": target_text, "met": met}


def machine(folder):
    model = "unknown"
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    mounts = subprocess.run(["findmnt", "-n", "-o", "FSTYPE", "-T", folder], capture_output=True,
                            text=True).stdout.split()
    file_system = mounts[0] if mounts else "unknown"
    return {"nproc": os.cpu_count(), "cpu": model, "file_system": file_system, "folder": folder,
            "kernel": platform.release()}


def print_table(results, info):
    print(f"Machine: {info['nproc']} cores, {info['cpu']}, {info['file_system']} ({info['folder']}), "
          f"Linux {info['kernel']}")
    header = ("benchmark", "ours", "reference", "ratio", "target", "met")
    lines = []
    for r in results:
        met = "" if r["met"] is None else ("yes" if r["met"] else "NO")
        lines.append((r["name"], format_value(r["ours"], r["unit"]),
                      f"{format_value(r['reference'], r['reference_unit'])} ({r['reference_is']})",
                      f"{r['ratio']:.2f}", r["target"], met))
    widths = [max(len(str(line[i])) for line in [header] + lines) for i in range(len(header))]
    print("| " + " | ".join(h.ljust(w) for h, w in zip(header, widths)) + " |")
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for line in lines:
        print("| " + " | ".join(str(c).ljust(w) for c, w in zip(line, widths)) + " |")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--dir", default=tempfile.gettempdir(), help="folder for the benchmark files")
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "bench-linux"))
    parser.add_argument("--json", metavar="FILE", help="also write the rows as JSON to FILE")
    parser.add_argument("--only", nargs="+", choices=sorted({run.group for run in RUNS}),
                        help="run only these groups")
    parser.add_argument("--no-build", action="store_true", help="use the programs already built")
    args = parser.parse_args()

    if not args.no_build:
        build(args.build_dir)
    folder = os.path.abspath(args.dir)
    medians = {}
    for run in RUNS:
        if args.only is None or run.group in args.only:
            medians.update(run_benchmarks(args.build_dir, run, args.repetitions, folder))
    results = [r for r in (evaluate(row, medians) for row in ROWS) if r is not None]
    info = machine(folder)
    print_table(results, info)
    if args.json:
        with open(args.json, "w") as out:
            json.dump({"machine": info, "repetitions": args.repetitions, "rows": results}, out, indent=2)
            out.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
