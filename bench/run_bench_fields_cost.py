#!/usr/bin/python3
"""What reading the invoice fields adds to the whole tessavo-impose command: 200 digital invoices with a
QR code and a text layer (tessavo-bench-pile FOLDER qr), in batches of 20, each mode run with its fields
read (the command as users run it) and without (TESSAVO_BENCH_NO_FIELDS=1 in its environment, which its
PDF workers inherit: they then leave the fields unread, as the command did before it read them).

The rounds alternate with and without, so that a shared machine slows both alike; the medians of the
wall time and of the CPU time of all the command's processes (its own and its workers') are printed,
and what the fields add to each. The goal: under 20 %. Prints figures only: it never fails on a slow
result.

Usage: bench/run_bench_fields_cost.py [BUILD_DIR] [ROUNDS]
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_bench_command import ROOT, run_measured  # noqa: E402


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    impose = os.environ.get("TESSAVO_IMPOSE", os.path.join(build, "src/cli/tessavo-impose"))
    work = tempfile.mkdtemp(prefix="tessavo-bench-fields-")
    try:
        pile = os.path.join(work, "in")
        output = os.path.join(work, "out")
        subprocess.run([os.path.join(build, "bench/tessavo-bench-pile"), pile, "qr"], check=True,
                       stdout=subprocess.DEVNULL)
        # A history of its own, so that the runs neither read nor write the user's.
        os.environ["XDG_DATA_HOME"] = os.path.join(work, "data")
        for mode, flags in (("vector", ["--vector"]), ("raster", [])):
            command = [impose, "-o", output, "-n", "20", *flags, pile]
            figures = {True: ([], []), False: ([], [])}
            for _ in range(rounds):
                for fields in (True, False):
                    if fields:
                        os.environ.pop("TESSAVO_BENCH_NO_FIELDS", None)
                    else:
                        os.environ["TESSAVO_BENCH_NO_FIELDS"] = "1"
                    shutil.rmtree(output, ignore_errors=True)
                    seconds, _, cpu = run_measured(command)
                    figures[fields][0].append(seconds)
                    figures[fields][1].append(cpu)
            os.environ.pop("TESSAVO_BENCH_NO_FIELDS", None)
            wall = {fields: statistics.median(figures[fields][0]) for fields in figures}
            cpu = {fields: statistics.median(figures[fields][1]) for fields in figures}
            for fields in (False, True):
                print(f"tessavo-impose {mode:6} {'with fields' if fields else 'no fields  '}: "
                      f"wall median {wall[fields]:7.3f} s, CPU median {cpu[fields]:7.3f} s ({rounds} rounds)")
            print(f"fields add in {mode:6}: wall {100 * (wall[True] / wall[False] - 1):+6.1f} %, "
                  f"CPU {100 * (cpu[True] / cpu[False] - 1):+6.1f} % (under 20 % wanted)")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
