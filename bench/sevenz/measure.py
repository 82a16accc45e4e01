#!/usr/bin/env python3
"""Runs one command and appends "LABEL WALL USER SYS MAXRSS_KIB" to a file.

Times come from a monotonic clock and rusage in microseconds: /usr/bin/time
prints hundredths of a second, a step of 2-3 % on the sub-second runs the
benchmark compares. The peak RSS still comes from /usr/bin/time, a small
process: Linux carries a parent's RSS across fork and exec into the child's
peak, which from Python would add its own ~13 MiB.
Usage: measure.py RESULTS LABEL COMMAND [ARG...]
"""
import os
import subprocess
import sys
import tempfile
import time

results, label, command = sys.argv[1], sys.argv[2], sys.argv[3:]
with tempfile.NamedTemporaryFile("r") as peak:
    start = time.perf_counter()
    child = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", peak.name, *command])
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    rss = peak.read().split()[-1]
code = os.waitstatus_to_exitcode(status)
with open(results, "a") as out:
    out.write(f"{label} {wall:.6f} {usage.ru_utime:.6f} {usage.ru_stime:.6f} {rss}\n")
sys.exit(code)
