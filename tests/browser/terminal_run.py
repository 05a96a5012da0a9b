#!/usr/bin/env python3
"""The same run in the terminal front end, for comparing its record with the
browser's: the program in a pseudo-terminal of 80 x 25 in DIR, menu entry 1,
the name, level 1, the task given up (Esc), no further task (n).
    terminal_run.py PROGRAM DIR NAME"""
import os, select, sys, time

import pty_program

program, directory, name = sys.argv[1], sys.argv[2], sys.argv[3]
pid, fd = pty_program.start(program, directory)
output = bytearray()


def drain(seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if ready:
            try:
                output.extend(os.read(fd, 65536))
            except OSError:
                return


def until(text, seconds=15):
    # The screen's words arrive whole, though the cells between them may not.
    end = time.monotonic() + seconds
    while text.encode() not in output and time.monotonic() < end:
        drain(0.1)
    drain(0.5)


until("Handbuch")
for keys, then in [("1", "Namen"), (name + "\r", "Schwierigkeitsstufe"), ("1", None),
                   ("\r", None), ("\x1b", None), ("n", None)]:
    os.write(fd, keys.encode())
    if then:
        until(then)
    else:
        drain(1.5)
result = [n for n in os.listdir(directory) if n.lower().endswith(".erg")]
os.kill(pid, 9)
os.waitpid(pid, 0)
print("\n".join(result))
