#!/usr/bin/env python3
"""Runs a Windows program under Wine and prints "WALL CPU" in seconds: the wall time until the
command ends, and the processor time (user and system) of the command together with every process
it started (Wine detaches them; this process collects them as their subreaper), plus what the
prefix's Wine server ($WINEPREFIX, already running) spent meanwhile. On a loaded machine the wall
time grows with the load; the processor time much less. The command's output goes to LOG, and its
exit status is this script's.

Usage: wine-timed.py LOG COMMAND..."""
import ctypes
import os
import resource
import subprocess
import sys
import time

PR_SET_CHILD_SUBREAPER = 36
# How long processes that the command started may outlive it.
STRAGGLER_SECONDS = 10


def server_pid(prefix):
    """The running Wine server of the prefix: the one whose folder is named after the prefix's
    device and inode."""
    info = os.stat(prefix)
    folder = "/server-%x-%x" % (info.st_dev, info.st_ino)
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/comm") as comm:
                if not comm.read().startswith("wineserver"):
                    continue
            if os.readlink(f"/proc/{entry}/cwd").endswith(folder):
                return int(entry)
        except OSError:
            continue
    return None


def cpu_seconds(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return None


def main():
    log, command = sys.argv[1], sys.argv[2:]
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        sys.exit("wine-timed.py: cannot collect the processes the command starts")
    server = server_pid(os.environ["WINEPREFIX"])
    if server is None:
        sys.exit("wine-timed.py: start the prefix's Wine server first (its start is not the command's time)")
    server_before = cpu_seconds(server)
    start = time.monotonic()
    with open(log, "wb") as out:
        status = subprocess.call(command, stdin=subprocess.DEVNULL, stdout=out, stderr=out)
    wall = time.monotonic() - start
    server_after = cpu_seconds(server)
    deadline = time.monotonic() + STRAGGLER_SECONDS
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            break
        if pid == 0:
            if time.monotonic() > deadline:
                break
            time.sleep(0.05)
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = usage.ru_utime + usage.ru_stime
    if server_before is not None and server_after is not None:
        cpu += server_after - server_before
    print(f"{wall:.2f} {cpu:.2f}")
    sys.exit(status)


if __name__ == "__main__":
    main()
