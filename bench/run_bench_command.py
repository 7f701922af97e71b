#!/usr/bin/python3
"""The whole tessavo-impose command as a user runs it, on two piles of 200 invoices (PILES) in batches
of 20, against its yardsticks in the same run:

- vector sheets (`--vector`) against bench/vector_2up_pymupdf.py (PyMuPDF's show_pdf_page, two per A4;
  skipped where PyMuPDF is not installed);
- raster sheets against one process rendering page 1 of each file at 2x with Qt PDF and nothing else
  (tessavo-bench-render-floor);
- the peak memory of all the command's processes together (its own and its PDF workers'): the sum of
  each process's peak resident memory, sampled from /proc while it runs (an upper bound of the peak at
  any one moment);
- the CPU time of all its processes together (user and system): what the wall time costs on a machine
  that other work shares, where the wall time says more about the others than about the command.

With --pile N, the command instead runs once in each mode on N copies of one small invoice (20,000 at
most in a run), for its peak memory, which a batch bounds whatever N is. Not part of the tests: on two
cores, 20,000 files take minutes.

Each command runs several rounds; the median and the best are printed, since a shared machine slows
some rounds down. Prints figures only: it never fails on a slow result.

Usage: bench/run_bench_command.py [BUILD_DIR] [ROUNDS]
       bench/run_bench_command.py [BUILD_DIR] --pile N
       TESSAVO_IMPOSE=/other/tessavo-impose bench/run_bench_command.py ...   (another build's command)
"""

import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PYMUPDF_ROUNDS = 7  # ROUNDS of bench/vector_2up_pymupdf.py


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


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run_measured(command):
    """Runs the command; returns its seconds, the sum of its processes' peak memory in MiB and the CPU
    seconds of all of them (the workers are waited for by the command, so they count as its children)."""
    cpu_before = children_cpu()
    # The log goes to a file: a pipe nobody reads fills after a few hundred lines, and the command then
    # waits on it for ever (a run of thousands of files logs a line for each).
    log = tempfile.TemporaryFile()
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=log)
    peaks = {}
    while process.poll() is None:
        for pid in tree(process.pid):
            peak = peak_kib(pid)
            if peak:
                peaks[pid] = max(peaks.get(pid, 0), peak)
        time.sleep(0.005)
    seconds = time.perf_counter() - start
    if process.returncode != 0:
        log.seek(0)
        sys.exit(f"{' '.join(command)} failed:\n{log.read().decode(errors='replace')[-2000:]}")
    return seconds, sum(peaks.values()) / 1024, children_cpu() - cpu_before


def rounds_of(command, rounds, output):
    times, memory, cpu = [], [], []
    for _ in range(rounds):
        shutil.rmtree(output, ignore_errors=True)
        seconds, mib, cpu_seconds = run_measured(command)
        times.append(seconds)
        memory.append(mib)
        cpu.append(cpu_seconds)
    return statistics.median(times), min(times), max(memory), statistics.median(cpu)


def pile_memory(build, impose, count):
    """Both modes once on `count` copies of one invoice: time, CPU and the peak memory of all processes."""
    work = tempfile.mkdtemp(prefix="tessavo-bench-pile-")
    try:
        pile = os.path.join(work, "in")
        output = os.path.join(work, "out")
        subprocess.run([os.path.join(build, "bench/tessavo-bench-pile"), pile, str(count)], check=True,
                       stdout=subprocess.DEVNULL)
        os.environ["XDG_DATA_HOME"] = os.path.join(work, "data")
        for name, flags in (("vector", ["--vector"]), ("raster", [])):
            shutil.rmtree(output, ignore_errors=True)
            seconds, mib, cpu = run_measured([impose, "-o", output, "-n", "20", *flags, pile])
            batches = len(os.listdir(output))
            print(f"tessavo-impose {' '.join(flags) or '(raster)':9} on {count} files: {seconds:8.1f} s, "
                  f"CPU {cpu:8.1f} s, {batches} batches, peak memory of all processes {mib:6.1f} MiB")
    finally:
        shutil.rmtree(work, ignore_errors=True)


def yardstick(command, rounds):
    """Runs a yardstick that times its own rounds and prints their median; prints its line with the CPU
    time of a round and returns the median and that CPU time."""
    cpu_before = children_cpu()
    line = subprocess.run(command, check=True, capture_output=True, text=True).stdout.strip()
    cpu = (children_cpu() - cpu_before) / rounds
    print(f"{line}, CPU {cpu:6.3f} s a round")
    return float(re.search(r"median\s+([\d.]+) s", line).group(1)), cpu


def compare(build, impose, rounds, pile, output):
    """The command in both modes on `pile`, against its two yardsticks."""
    figures = {}
    for name, flags in (("vector", ["--vector"]), ("raster", [])):
        median, best, mib, cpu = rounds_of([impose, "-o", output, "-n", "20", *flags, pile], rounds, output)
        figures[name] = median
        figures[name + " cpu"] = cpu
        print(f"tessavo-impose {' '.join(flags) or '(raster)':9}: median {median:7.3f} s, best {best:7.3f} s, "
              f"CPU {cpu:6.3f} s, peak memory of all processes {mib:6.1f} MiB")

    floor_median, floor_cpu = yardstick(
        [os.path.join(build, "bench/tessavo-bench-render-floor"), pile, str(rounds)], rounds)
    print(f"raster command / render floor: {figures['raster'] / floor_median:5.2f}x (within 1.3x wanted); "
          f"in CPU time {figures['raster cpu'] / floor_cpu:5.2f}x")

    if subprocess.run(["/usr/bin/python3", "-c", "import fitz"], capture_output=True).returncode != 0:
        print("PyMuPDF (python3-fitz) is not installed: the vector comparison is skipped")
        return
    # Its rounds run in one process; the interpreter's start is shared out among them.
    pymupdf, pymupdf_cpu = yardstick(
        ["/usr/bin/python3", os.path.join(ROOT, "bench/vector_2up_pymupdf.py"), pile], PYMUPDF_ROUNDS)
    print(f"vector command / PyMuPDF:      {figures['vector'] / pymupdf:5.2f}x (within 1.5x wanted, 1.0x the goal); "
          f"in CPU time {figures['vector cpu'] / pymupdf_cpu:5.2f}x")


# The two piles of 200 invoices: the benchmarks' varied sample (sizes from tickets to A4; no QR code, and
# a number the text does not give, so that a run searches every render whole for a code and finds
# none), and e-invoices as they are issued (a QR code picture and a text layer).
PILES = (("sample", "the benchmarks' 200 varied invoices, no QR code"),
         ("qr", "200 e-invoices with their QR code and text layer"))


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
    impose = os.environ.get("TESSAVO_IMPOSE", os.path.join(build, "src/cli/tessavo-impose"))
    if len(sys.argv) > 3 and sys.argv[2] == "--pile":
        pile_memory(build, impose, int(sys.argv[3]))
        return
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    work = tempfile.mkdtemp(prefix="tessavo-bench-command-")
    try:
        # A history of its own, so that the runs neither read nor write the user's.
        os.environ["XDG_DATA_HOME"] = os.path.join(work, "data")
        for kind, title in PILES:
            pile = os.path.join(work, kind)
            subprocess.run([os.path.join(build, "bench/tessavo-bench-pile"), pile, kind], check=True,
                           stdout=subprocess.DEVNULL)
            print(f"-- {title}")
            compare(build, impose, rounds, pile, os.path.join(work, "out"))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
