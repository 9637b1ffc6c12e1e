#!/usr/bin/env python3
"""Runs the benchmarks one instance a process and prints the performance table (Markdown).

Each instance runs in a process of its own so that its peak resident size is its own. A row's
figure is a ratio: to the yardstick the benchmark times in the same process (x_bare and the
like), or to another instance of this same run (load against save, a size against the size
ten times smaller). Time per unit shows whether the work stays linear above the cache cliff.

Every figure is taken BENCH_RUNS times (default 3) and its row is the run in the middle: on a
shared machine one process lands on memory and neighbours the next does not, and a ratio taken
within one process still moves by 10-20% from process to process. A figure that compares two
instances is taken from the two run one after the other, in each of those rounds.
"""
import json
import os
import re
import subprocess
import sys
import tempfile

BENCH_DIR = sys.argv[1] if len(sys.argv) > 1 else "build/bench"
MIN_TIME = os.environ.get("BENCH_MIN_TIME", "0.2")
RUNS = max(1, int(os.environ.get("BENCH_RUNS", "3")))
UNIT_COUNTERS = ["nodes", "entries", "functions", "fields", "lines", "instructions", "structures"]


def run_instance(exe, name):
    """One benchmark instance: its JSON entry and the peak resident size of its process."""
    # The results go to a file of their own: what the code under test writes goes to stdout.
    with tempfile.NamedTemporaryFile(suffix=".json") as results:
        args = [exe, "--benchmark_filter=^" + re.escape(name) + "$",
                "--benchmark_out=" + results.name, "--benchmark_out_format=json",
                "--benchmark_min_time=" + MIN_TIME]
        proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
        if status != 0:
            return None, 0.0
        try:
            with open(results.name) as f:
                report = json.load(f)
        except (OSError, ValueError):
            return None, 0.0
    entries = [b for b in report["benchmarks"] if b.get("run_type") != "aggregate"]
    if not entries or entries[0].get("error_occurred"):
        return None, 0.0
    return entries[0], usage.ru_maxrss / 1024.0  # KiB -> MiB


def middle(runs):
    """Of (figure, entry, peak) runs: the entry of the median figure, the highest peak, and
    that figure."""
    runs.sort(key=lambda run: run[0])
    figure, entry, _ = runs[len(runs) // 2]
    return entry, max(run[2] for run in runs), figure


def median_instance(exe, name, key):
    """The instance run RUNS times, its figure key(entry); None when a run fails."""
    runs = []
    for _ in range(RUNS):
        entry, peak = run_instance(exe, name)
        if entry is None or key(entry) is None:
            return None, 0.0, None
        runs.append((key(entry), entry, peak))
    return middle(runs)


def median_pair(exe, base, name):
    """RUNS rounds of the base instance then the instance, the figure the instance's time over
    the base's in the same round; None when a run fails."""
    rounds = []
    for _ in range(RUNS):
        base_entry, _ = run_instance(exe, base)
        entry, peak = run_instance(exe, name)
        if base_entry is None or entry is None or seconds(base_entry) <= 0:
            return None, 0.0, None
        rounds.append((seconds(entry) / seconds(base_entry), entry, peak))
    return middle(rounds)


def instances(exe, pattern):
    listed = subprocess.run([exe, "--benchmark_list_tests=true", "--benchmark_filter=" + pattern],
                            capture_output=True, text=True)
    return listed.stdout.split() if listed.returncode == 0 else []


def seconds(entry):
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[entry["time_unit"]]
    return entry["real_time"] * scale


def units(entry, name):
    for c in UNIT_COUNTERS:
        if c in entry:
            return entry[c]
    args = [int(a) for a in name.split("/")[1:] if a.isdigit()]
    return args[0] if args else 1


def size_of(name):
    parts = name.split("/")[1:]
    return "/".join(p for p in parts if p != "manual_time" and p != "real_time") or "-"


class Table:
    def __init__(self):
        self.rows = []

    def add(self, what, size, per_unit, figure, goal, peak):
        self.rows.append((what, size, per_unit, figure, goal, peak))

    def missing(self, what, why):
        self.rows.append((what, "-", "-", "not measured: " + why, "-", "-"))

    def print(self):
        print("| what | size | time per unit | figure | goal | peak RSS |")
        print("|---|---|---|---|---|---|")
        for what, size, per_unit, figure, goal, peak in self.rows:
            print(f"| {what} | {size} | {per_unit} | {figure} | {goal} | {peak} |")


def ns_per(entry, name, per_iteration=False):
    per = 1 if per_iteration else units(entry, name)
    return f"{seconds(entry) / per * 1e9:.1f} ns" + (" a move" if per_iteration else "")


def mib(peak):
    return f"{peak:.0f} MiB"


def exe_path(exe):
    path = os.path.join(BENCH_DIR, exe)
    return path if os.path.exists(path) else None


def counter_rows(table, what, exe, pattern, counter, against, goal, scale=1.0):
    """Rows whose figure is a counter the benchmark measured against its own yardstick."""
    path = exe_path(exe)
    names = instances(path, pattern) if path else []
    if not names:
        table.missing(what, f"no {pattern} in {exe}")
        return
    for name in names:
        entry, peak, _ = median_instance(path, name, lambda e: e.get(counter))
        if entry is None:
            table.missing(f"{what} {size_of(name)}", "the benchmark failed")
            continue
        table.add(what, size_of(name), ns_per(entry, name),
                  f"{entry[counter] * scale:.2f}× {against}", goal, mib(peak))


def pair_rows(table, what, exe, pattern, base_pattern, against, goal, per_iteration=False):
    """Rows whose figure is one instance's time over another's of the same size."""
    path = exe_path(exe)
    names = instances(path, pattern) if path else []
    bases = {size_of(n): n for n in (instances(path, base_pattern) if path else [])}
    if not names or not bases:
        table.missing(what, f"no {pattern} or {base_pattern} in {exe}")
        return
    for name in names:
        size = size_of(name)
        if size not in bases:
            size = "-" if "-" in bases else next(iter(bases))
        entry, peak, ratio = median_pair(path, bases[size], name)
        if entry is None:
            table.missing(f"{what} {size_of(name)}", "the benchmark failed")
            continue
        table.add(what, size_of(name), ns_per(entry, name, per_iteration),
                  f"{ratio:.2f}× {against}", goal, mib(peak))


def size_number(name):
    args = [int(a) for a in name.split("/")[1:] if a.isdigit()]
    return args[0] if args else None


def growth_rows(table, what, exe, pattern, goal, bytes_counter=None, bytes_goal=""):
    """Rows whose figure is the time at a size over the time at the size ten times smaller
    ("-" for a size without one, which still gives its time per unit)."""
    path = exe_path(exe)
    names = instances(path, pattern) if path else []
    if not names:
        table.missing(what, f"no {pattern} in {exe}")
        return
    by_size = {size_number(n): n for n in names}
    for name in names:
        size = size_number(name)
        smaller = by_size.get(size // 10) if size is not None and size % 10 == 0 else None
        if smaller is None:
            entry, peak, _ = median_instance(path, name, seconds)
            ratio = None
        else:
            entry, peak, ratio = median_pair(path, smaller, name)
        if entry is None:
            table.missing(f"{what} {size_of(name)}", "the benchmark failed")
            continue
        figure = "-" if ratio is None else f"{ratio:.2f}× per ×10"
        if bytes_counter and bytes_counter in entry:
            figure += f"; {entry[bytes_counter] * 1048576 / units(entry, name):.0f} B a node"
        table.add(what, size_of(name), ns_per(entry, name), figure,
                  goal + ("; " + bytes_goal if bytes_goal else ""), mib(peak))


def main():
    t = Table()
    counter_rows(t, "`convert_zeroes`", "bench_passes", "BM_ConvertZeroes", "x_two_bare",
                 "two bare traversals", "≤ 1.1×")
    counter_rows(t, "`convert_negative_offset_casts`", "bench_analysis", "BM_NegativeCastPass",
                 "x_bare", "one bare traversal", "≤ 1.1×")
    counter_rows(t, "collecting scan (builder)", "bench_builder", "BM_CollectingScan", "x_bare",
                 "one bare traversal", "≤ 2×")
    growth_rows(t, "decompiling (parse + pipeline + print)", "bench_decompiler", "BM_Decompile/",
                "≤ 11× per ×10", "peak_MiB", "≤ 200 B a node")
    counter_rows(t, "backreferences rebuild", "bench_analysis", "BM_RefreshBackreferences",
                 "x_bare", "one walk over all members + the result", "≤ 2×")
    counter_rows(t, "functions taking a structure", "bench_classes", "BM_FunctionsTakingStruct",
                 "x_bare", "one walk over the same prototypes", "≤ 3×")
    counter_rows(t, "Import from Structures", "bench_classes", "BM_ImportFromStructures",
                 "x_bare", "one walk over the same members", "≤ 3×")
    growth_rows(t, "a structure built member by member", "bench_struct_members",
                "BM_AddNamedMembers/", "≤ 11× per ×10")
    counter_rows(t, "Classes from RTTI", "bench_rtti", "BM_ClassesFromRtti", "x_floor",
                 "one walk over the same tables", "≤ 3×")
    pair_rows(t, "ELF import of a system library", "bench_loader", "BM_ImportLibrary",
              "BM_ObjdumpLibrary", "`objdump -d`", "≤ 1×")
    pair_rows(t, "reopening the saved `.qdb` of that library", "bench_loader",
              "BM_LoadSavedLibrary", "BM_ImportLibrary", "importing it", "≤ 1×")
    pair_rows(t, "`.qdb` load, sorted", "bench_kernel", "BM_load/", "BM_save/", "save", "≤ 1.5×")
    pair_rows(t, "`.qdb` load, shuffled", "bench_kernel", "BM_load_shuffled/", "BM_save/",
              "save", "≤ 1.5×")
    pair_rows(t, "cursor move", "bench_views", "BM_CursorMove/", "BM_CursorMove/100$",
              "a move in a 100-line view", "≤ 2×", per_iteration=True)
    t.print()


if __name__ == "__main__":
    main()
