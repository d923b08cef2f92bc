#!/usr/bin/env python3
"""Builds the benchmark programs, runs them and prints each figure beside its reference.

    bench/run.py [--repetitions N] [--dir PATH] [--json FILE] [--only GROUP ...] [--no-build]
                 [--medians FILE | --from-medians FILE]

Needs libbenchmark-dev and libhdf5-dev besides the build's own packages; the programs are
built with -DBUILD_BENCHMARKS=ON in build/bench-linux. Every figure is the median of N
repetitions (default 5). Benchmarks that are compared with each other run in one process
with their repetitions interleaved, so that a slow moment of the machine falls on both
sides alike. --dir picks the folder (and so the file system) the files go to; the default
is the system's temp folder, which needs about 12 GB free. --json also writes the rows to
FILE. Missed targets show in the table; the exit status only says whether the programs ran: a
program that fails is named under the table, which holds every row the other runs gave.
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
    round: our time over the reference's; with ours_per and reference_per, each time is
    divided by that many items first. kind "memory" compares two counters of one benchmark,
    `ours` naming the benchmark and `reference` the counter it is held against; the ratio is
    the peak over that counter. kind "spread" takes every benchmark whose name starts with
    `ours`: the ratio is the best one's throughput over the worst one's. `reference` may also
    be a list of (benchmark, label): the fastest of them is the reference. A target is a
    least ratio ("ratio", x), a ratio to exceed ("above", x), a greatest ratio ("at most",
    x) or a time per iteration to stay under, in the benchmark's unit ("time", x); a list of
    them must all be met.
    """
    name: str
    ours: str
    reference: object
    reference_label: str
    kind: str
    target: object = None
    ours_per: int = 1
    reference_per: int = 1


# The series of the records program: (spectrum bytes, spectra, label). 1 MiB spectra come
# 1,000 at a time, so that a series and HDF5's files of it stay in the page cache.
SERIES = [(1024, 10000, "1 KiB"), (64 * 1024, 10000, "64 KiB"), (1024 * 1024, 1000, "1 MiB")]
# 10,000 spectra of 1 MiB, more than the kernel lets wait for the disk.
DISK_BOUND = (1024 * 1024, 10000)
OFFSET_SERIES = (64 * 1024, 1000)


def records_runs():
    runs = []
    for size, count, _ in SERIES:
        # Appending and reading in separate processes: the files written and those read back
        # would not all fit in the page cache. The container, plain I/O and every HDF5
        # variant of a series run together.
        runs.append(Run("records", "bench_records", f"_append(_without_close)?/{size}/{count}/|_close/{size}/{count}/"))
        runs.append(Run("records", "bench_records", f"_read(_random)?/{size}/{count}/"))
    size, count = DISK_BOUND
    runs.append(Run("records", "bench_records", f"^(container_append_without_close|raw_append)/{size}/{count}/"))
    size, count = OFFSET_SERIES
    runs.append(Run("records", "bench_records", f"^container_read_at_offset/{size}/{count}/"))
    return runs


RUNS = records_runs() + [
    Run("table", "bench_table", "get_index_column/|memory_get_index/"),
    Run("table", "bench_table", "^(container|raw)_open/"),
    Run("table", "bench_table", "get_index_fixed"),
    Run("table", "bench_table", "get_index_variable"),
    Run("table", "bench_table", "delete_half"),
    Run("table", "bench_table", "^scaling_"),
    Run("header", "bench_header_block", "header_text|raw_texts"),
    Run("spc", "bench_spc", "spc_open/|raw_read_spc"),
    Run("spc", "bench_spc", "spc_save|raw_write"),
    Run("spc", "bench_spc", "_export/"),
    Run("spc", "bench_spc", "spc_open_memory"),
    Run("import", "bench_import", "."),
    Run("export", "bench_export", "_csv/diode_array/"),
    Run("export", "bench_export", "_csv/long_series/"),
]

OPERATIONS = [("append", "append", "container_append_without_close", "raw_checked_append", "pwrite + checksum + copy"),
              ("read in order", "read", "container_read", "raw_checked_read", "pread + checksum + copy"),
              ("read in random order", "read_random", "container_read_random", "raw_checked_read_random",
               "pread + checksum + copy")]


def hdf5_variants(benchmark, size, count, checksummed):
    """(benchmark, label) of every HDF5 variant of one operation on one series."""
    series = f"/{size}/{count}"
    rows_a_chunk = [1, 64] if size <= 1024 else [1]
    if checksummed:
        kinds = [("hdf5_fletcher32", "Fletcher-32 filter, tuned"), ("hdf5_direct_fletcher32", "direct, own Fletcher-32")]
        return [(f"{name}_{benchmark}{series}/{rows}", f"{label}, {rows}-row chunks")
                for rows in rows_a_chunk for name, label in kinds]
    kinds = [("hdf5_tuned", "tuned"), ("hdf5_direct", "direct")]
    return [(f"hdf5_{benchmark}{series}", "plain")] + [
        (f"{name}_{benchmark}{series}/{rows}", f"{label}, {rows}-row chunks")
        for rows in rows_a_chunk for name, label in kinds]


def records_rows():
    rows = []
    for size, count, label in SERIES:
        series = f"/{size}/{count}"
        spectra = f" ({count:,} spectra)" if count != 10000 else ""
        # "append" is the create and the appends; the close, which makes the file durable,
        # has rows of its own, alone and with the appends.
        for title, ours, reference, raw_label, target in [
                ("append", "container_append_without_close", "raw_append", "raw pwrite", 0.85),
                ("read in order", "container_read", "raw_read", "raw pread", 0.8),
                ("read in random order", "container_read_random", "raw_read_random", "raw pread", 0.8)]:
            rows.append(Row(f"{title}, {label}{spectra}", f"{ours}{series}", f"{reference}{series}", raw_label,
                            "throughput", ("ratio", target)))
        # What the format and the interface add to plain I/O: a checksum per record and a
        # copy between the caller's array and the record.
        for title, _, ours, reference, raw_label in OPERATIONS:
            rows.append(Row(f"{title}, {label}, against the same work raw", f"{ours}{series}",
                            f"{reference}{series}", raw_label, "throughput"))
        # Against what any durable close must do: the same table and directory bytes behind
        # the records, fsync, header, fsync; and the whole against records made durable once.
        rows.append(Row(f"close after {count:,} appends, {label}", f"container_close{series}", f"raw_close{series}",
                        "raw tail + fsync + header + fsync", "time"))
        rows.append(Row(f"append and close, {label}", f"container_append{series}", f"raw_synced_append{series}",
                        "raw pwrite + fsync", "throughput"))
        # HDF5 at its fastest, without checksums and with them; each beside the same work
        # done raw, a record a call, which is as fast as a writer can be that puts every
        # record in the file as it is appended and a reader that reads only the record asked.
        for title, benchmark, ours, ceiling, ceiling_label in OPERATIONS:
            free_target = ("above", 1.0) if size <= 1024 else ("ratio", 0.9 if benchmark == "append" else 0.8)
            for checksummed, against, target in [(False, "HDF5", free_target),
                                                 (True, "checksummed HDF5", ("ratio", 1.5))]:
                variants = hdf5_variants(benchmark, size, count, checksummed)
                best = "HDF5 with Fletcher-32 at its best" if checksummed else "HDF5 at its best"
                rows.append(Row(f"{title}, {label}, against {against}", f"{ours}{series}", variants, best,
                                "throughput", target))
                rows.append(Row(f"{title}, {label}, ceiling: {ceiling_label} against {against}",
                                f"{ceiling}{series}", variants, best, "throughput"))
    size, count = DISK_BOUND
    rows.append(Row(f"append, 1 MiB ({count:,} spectra, disk-bound)", f"container_append_without_close/{size}/{count}",
                    f"raw_append/{size}/{count}", "raw pwrite", "throughput", ("ratio", 0.85)))
    size, count = OFFSET_SERIES
    rows.append(Row(f"read in order, 64 KiB ({count:,} spectra), caller's array 0 to 4,080 bytes into its page: "
                    "worst over best", f"container_read_at_offset/{size}/{count}/", None, "", "spread",
                    ("at most", 1.2)))
    return rows


SPACINGS = [("even", "even (0.25 s)"), ("jittered", "jittered (0.25 ± 0.1 s)"),
            ("poisson", "Poisson-like (0.25 s on average)"), ("bursty", "bursty (1,000 at 1 ms, a minute apart)"),
            ("two_rate", "two-rate (1 ms, then 10 s)"), ("quadratic", "quadratic (2 µs to 2 s apart)")]


def table_rows():
    rows = []
    for spacing, label in SPACINGS:
        target = [("time", 50), ("ratio", 1.0)] if spacing == "even" else ("ratio", 1.0)
        rows.append(Row(f"getIndex, 1,000,000 subfiles, tValue column, {label}",
                        f"container_get_index_column/{spacing}", f"memory_get_index/{spacing}",
                        "plain bisection in memory", "time", target))
    rows += [
        Row("getIndex, 1,000,000 subfiles, fixed size, no column", "container_get_index_fixed",
            "raw_get_index_fixed", "same preads", "time"),
        Row("getIndex, 1,000,000 subfiles, variable size, no column", "container_get_index_variable",
            "raw_get_index_variable", "same preads", "time"),
        Row("open 1,000,000 subfiles", "container_open", "raw_open", "raw pread of the same bytes", "time",
            ("time", 30)),
        Row("delete first half of 100,000 subfiles", "container_delete_half", "raw_delete_half",
            "raw move of the same bytes", "time"),
    ]
    # The time a subfile against that of ten times fewer: a fixed cost makes the ratio fall
    # below 1, a cost a subfile that grows with the count lifts it above.
    for benchmark, title in [("scaling_open", "open to read"), ("scaling_close", "close after appending one"),
                             ("scaling_reopen_append_close", "reopen, append one, close")]:
        for count in [10000, 100000, 1000000]:
            rows.append(Row(f"{title}, {count:,} against {count // 10:,} subfiles, a subfile",
                            f"{benchmark}/{count}", f"{benchmark}/{count // 10}", f"{count // 10:,} subfiles",
                            "time taken", ("at most", 1.5), ours_per=count, reference_per=count // 10))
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
    # Names a crafter chose to collide under the unkeyed hash the name index once had (which
    # made this n * n probes): the keyed index takes them as it takes any others.
    rows.append(Row("header block of 100,000 texts named to collide under an unkeyed hash, × the time",
                    "header_texts_crafted/100000", "header_texts/100000", "the same of ordinary names",
                    "time taken", ("at most", 1.5)))
    return rows


ROWS = records_rows() + table_rows() + header_rows() + spc_rows() + export_rows() + [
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
    """The medians of one run, by benchmark name without the /real_time and /iterations parts,
    and whether the program ran to its end. A program that fails still gives the medians it
    wrote before it stopped."""
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        command = [os.path.join(build_dir, "bin", run.program), f"--dir={folder}",
                   f"--benchmark_filter={run.pattern}", f"--benchmark_repetitions={repetitions}",
                   "--benchmark_enable_random_interleaving=true", "--benchmark_report_aggregates_only=true",
                   f"--benchmark_out={out.name}", "--benchmark_out_format=json"]
        print(f"running {run.program} {run.pattern}", file=sys.stderr, flush=True)
        done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        ran = done.returncode == 0
        if not ran:
            sys.stderr.write(done.stderr[-4000:])
            print(f"{run.program} {run.pattern} failed (exit status {done.returncode})", file=sys.stderr)
        with open(out.name) as report_file:
            text = report_file.read()
    try:
        entries = json.loads(text)["benchmarks"]
    except (ValueError, KeyError):
        entries = partial_entries(text)
    for entry in entries:
        if entry.get("error_occurred"):
            print(f"  {entry['name']}: {entry.get('error_message')}", file=sys.stderr)
    # With one repetition there are no medians: the figures of that repetition stand for them.
    medians = {}
    for entry in entries:
        single = repetitions == 1 and entry.get("run_type") == "iteration"
        if (single or entry.get("aggregate_name") == "median") and not entry.get("error_occurred"):
            medians[re.sub(r"/(real_time|iterations:\d+)", "", entry["run_name"])] = entry
    return medians, ran


def partial_entries(text):
    """The whole entries of a JSON report cut short: those of its "benchmarks" list that end."""
    start = text.find('"benchmarks"')
    entries = []
    if start < 0:
        return entries
    decoder = json.JSONDecoder()
    at = text.find("[", start) + 1
    while at > 0:
        at = text.find("{", at)
        if at < 0:
            break
        try:
            entry, at = decoder.raw_decode(text, at)
        except ValueError:
            break
        entries.append(entry)
    return entries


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
    if unit == "ns a subfile":
        return f"{value:.3g} ns a subfile"
    return f"{value:.3g} {unit}"


def evaluate(row, medians):
    if row.kind == "memory":
        ours = medians.get(row.ours)
        if ours is None:
            return None
        our_value, unit, ref_value, ref_unit = ours["peak_bytes"], "B", ours[row.reference], "B"
        ratio = our_value / ref_value
        return finish(row, our_value, unit, ref_value, ref_unit, ratio)
    if row.kind == "spread":
        sweep = {name: entry["bytes_per_second"] for name, entry in medians.items() if name.startswith(row.ours)}
        if not sweep:
            return None
        worst, best = min(sweep, key=sweep.get), max(sweep, key=sweep.get)
        offset = lambda name: name[len(row.ours):].strip("/")
        return finish(row, sweep[worst], "B/s", sweep[best], "B/s", sweep[best] / sweep[worst],
                      f"the best, at {offset(best)}; the worst at {offset(worst)}, of {len(sweep)} offsets")
    reference_label = row.reference_label
    if isinstance(row.reference, list):
        found = [(medians[name], label) for name, label in row.reference if name in medians]
        if not found:
            return None
        reference, label = max(found, key=lambda pair: pair[0]["bytes_per_second"])
        reference_label = f"{reference_label}: {label}"
    else:
        reference = medians.get(row.reference)
    ours = medians.get(row.ours)
    if ours is None or reference is None:
        return None
    our_value, unit = figure(ours, row.kind)
    ref_value, ref_unit = figure(reference, row.kind)
    if row.ours_per != 1 or row.reference_per != 1:
        our_value, unit = our_value * UNIT_SECONDS[unit] / row.ours_per * 1e9, "ns a subfile"
        ref_value, ref_unit = ref_value * UNIT_SECONDS[ref_unit] / row.reference_per * 1e9, "ns a subfile"
        ratio = our_value / ref_value
    elif row.kind == "throughput":
        ratio = our_value / ref_value
    elif row.kind == "time taken":
        ratio = (our_value * UNIT_SECONDS[unit]) / (ref_value * UNIT_SECONDS[ref_unit])
    else:
        ratio = (ref_value * UNIT_SECONDS[ref_unit]) / (our_value * UNIT_SECONDS[unit])
    return finish(row, our_value, unit, ref_value, ref_unit, ratio, reference_label)


def finish(row, our_value, unit, ref_value, ref_unit, ratio, reference_label=None):
    texts, met = [], None
    targets = row.target if isinstance(row.target, list) else [row.target] if row.target else []
    for what, limit in targets:
        if what == "ratio":
            text, ok = f">= {limit:g}", ratio >= limit
        elif what == "above":
            text, ok = f"> {limit:g}", ratio > limit
        elif what == "at most":
            text, ok = f"<= {limit:g}", ratio <= limit
        else:
            text, ok = f"< {limit:g} {unit}", our_value < limit
        texts.append(text)
        met = ok if met is None else met and ok
    return {"name": row.name, "ours": our_value, "reference": ref_value,
            "reference_is": row.reference_label if reference_label is None else reference_label,
            "unit": unit, "reference_unit": ref_unit, "ratio": ratio, "target": ", ".join(texts), "met": met}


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
    parser.add_argument("--medians", metavar="FILE", help="also write every benchmark's median as JSON to FILE")
    parser.add_argument("--from-medians", metavar="FILE", help="run nothing: make the table from a --medians FILE")
    args = parser.parse_args()

    folder = os.path.abspath(args.dir)
    medians, failed = {}, []
    if args.from_medians:
        with open(args.from_medians) as saved:
            medians = json.load(saved)["medians"]
    else:
        if not args.no_build:
            build(args.build_dir)
        for run in RUNS:
            if args.only is None or run.group in args.only:
                found, ran = run_benchmarks(args.build_dir, run, args.repetitions, folder)
                medians.update(found)
                if not ran:
                    failed.append(f"{run.program} {run.pattern}")
    if args.medians:
        with open(args.medians, "w") as out:
            json.dump({"medians": medians}, out, indent=1)
            out.write("\n")
    results = [r for r in (evaluate(row, medians) for row in ROWS) if r is not None]
    info = machine(folder)
    print_table(results, info)
    for run in failed:
        print(f"Failed, its rows missing or from the repetitions done: {run}")
    if args.json:
        with open(args.json, "w") as out:
            json.dump({"machine": info, "repetitions": args.repetitions, "rows": results, "failed": failed}, out,
                      indent=2)
            out.write("\n")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
