#!/usr/bin/env python3
"""Terminal sessions of the program for the memory comparison: N programs, each
in a pseudo-terminal of 80 x 25 with TERM=xterm-256color in its own fresh
class directory, their output drained. Prints one pid a line once every
session has drawn its main menu, and ends them all when stdin closes.
    pty_sessions.py PROGRAM MANUAL N"""
import os, select, shutil, sys, tempfile, time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "browser"))
import pty_program  # noqa: E402

program, manual, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
sessions = []
for _ in range(count):
    directory = tempfile.mkdtemp(prefix="kal-bench-tty-")
    shutil.copy(manual, directory)
    pid, fd = pty_program.start(program, directory)
    sessions.append((pid, fd, directory, bytearray()))

menu = "P R O Z E N T R E C H N E N".encode()
deadline = time.monotonic() + 20
while time.monotonic() < deadline and not all(menu in s[3] for s in sessions):
    ready, _, _ = select.select([s[1] for s in sessions], [], [], 0.2)
    for s in sessions:
        if s[1] in ready:
            try:
                s[3].extend(os.read(s[1], 65536))
            except OSError:
                pass
time.sleep(1)
print("\n".join(str(s[0]) for s in sessions), flush=True)
while True:
    ready, _, _ = select.select([sys.stdin] + [s[1] for s in sessions], [], [], 1)
    if sys.stdin in ready and not sys.stdin.read(1):
        break
    for s in sessions:
        if s[1] in ready:
            try:
                os.read(s[1], 65536)
            except OSError:
                pass
for pid, fd, directory, _ in sessions:
    os.close(fd)
    try:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
    except OSError:
        pass
    shutil.rmtree(directory, ignore_errors=True)
