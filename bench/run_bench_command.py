#!/usr/bin/python3
"""The whole tessavo-impose command as a user runs it, on the benchmarks' 200 sample invoices in batches
of 20, against its yardsticks in the same run:

- vector sheets (`--vector`) against bench/vector_2up_pymupdf.py (PyMuPDF's show_pdf_page, two per A4;
  skipped where PyMuPDF is not installed);
- raster sheets against one process rendering page 1 of each file at 2x with Qt PDF and nothing else
  (tessavo-bench-render-floor);
- the peak memory of all the command's processes together (its own and its PDF workers'): the sum of
  each process's peak resident memory, sampled from /proc while it runs (an upper bound of the peak at
  any one moment).

Each command runs several rounds; the median and the best are printed, since a shared machine slows
some rounds down. Prints figures only: it never fails on a slow result.

Usage: bench/run_bench_command.py [BUILD_DIR] [ROUNDS]
       TESSAVO_IMPOSE=/other/tessavo-impose bench/run_bench_command.py ...   (another build's command)
"""

import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def tree(pid):
    """The process and its descendants, from /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                parent = int(stat.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        current = todo.pop()
        found.append(current)
        todo.extend(children.get(current, []))
    return found


def peak_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            match = re.search(r"^VmHWM:\s+(\d+) kB", status.read(), re.M)
            return int(match.group(1)) if match else 0
    except OSError:
        return 0


def run_measured(command):
    """Runs the command; returns its seconds and the sum of its processes' peak memory in MiB."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    peaks = {}
    while process.poll() is None:
        for pid in tree(process.pid):
            peak = peak_kib(pid)
            if peak:
                peaks[pid] = max(peaks.get(pid, 0), peak)
        time.sleep(0.005)
    seconds = time.perf_counter() - start
    if process.returncode != 0:
        sys.exit(f"{' '.join(command)} failed:\n{process.stderr.read().decode()[-2000:]}")
    return seconds, sum(peaks.values()) / 1024


def rounds_of(command, rounds, output):
    times, memory = [], []
    for _ in range(rounds):
        shutil.rmtree(output, ignore_errors=True)
        seconds, mib = run_measured(command)
        times.append(seconds)
        memory.append(mib)
    return statistics.median(times), min(times), max(memory)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    impose = os.environ.get("TESSAVO_IMPOSE", os.path.join(build, "src/cli/tessavo-impose"))
    work = tempfile.mkdtemp(prefix="tessavo-bench-command-")
    try:
        pile = os.path.join(work, "in")
        output = os.path.join(work, "out")
        subprocess.run([os.path.join(build, "bench/tessavo-bench-pile"), pile, "sample"], check=True,
                       stdout=subprocess.DEVNULL)
        # A history of its own, so that the runs neither read nor write the user's.
        os.environ["XDG_DATA_HOME"] = os.path.join(work, "data")

        figures = {}
        for name, flags in (("vector", ["--vector"]), ("raster", [])):
            median, best, mib = rounds_of([impose, "-o", output, "-n", "20", *flags, pile], rounds, output)
            figures[name] = median
            print(f"tessavo-impose {' '.join(flags) or '(raster)':9}: median {median:7.3f} s, best {best:7.3f} s, "
                  f"peak memory of all processes {mib:6.1f} MiB")

        floor = subprocess.run([os.path.join(build, "bench/tessavo-bench-render-floor"), pile, str(rounds)],
                               check=True, capture_output=True, text=True).stdout.strip()
        print(floor)
        floor_median = float(re.search(r"median\s+([\d.]+) s", floor).group(1))
        print(f"raster command / render floor: {figures['raster'] / floor_median:5.2f}x (within 1.3x wanted)")

        if subprocess.run(["/usr/bin/python3", "-c", "import fitz"], capture_output=True).returncode != 0:
            print("PyMuPDF (python3-fitz) is not installed: the vector comparison is skipped")
            return
        yardstick = subprocess.run(["/usr/bin/python3", os.path.join(ROOT, "bench/vector_2up_pymupdf.py"), pile],
                                   check=True, capture_output=True, text=True).stdout.strip()
        print(yardstick)
        pymupdf = float(re.search(r"median\s+([\d.]+) s", yardstick).group(1))
        print(f"vector command / PyMuPDF:      {figures['vector'] / pymupdf:5.2f}x (within 1.5x wanted, 1.0x the goal)")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
