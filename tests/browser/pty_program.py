"""The program in a pseudo-terminal of 80 x 25 (TERM=xterm-256color, UTF-8),
working in a given directory, as the terminal front end runs for a pupil."""
import fcntl, os, pty, struct, termios


def start(program, directory):
    """Returns (pid, fd of the terminal's master side)."""
    program = os.path.abspath(program)
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(directory)
        os.execve(program, [program], {"TERM": "xterm-256color", "LANG": "C.UTF-8",
                                       "PATH": "/usr/bin:/bin", "HOME": directory})
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    return pid, fd
