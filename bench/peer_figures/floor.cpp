// The harness's floor: the least a terminal program can do. It shows one line,
// echoes every key straight back (Backspace as "\b \b") and ends on Esc, so
// that its start and echo times are those of the pseudo-terminal, the terminal
// emulator and the process start alone.
#include <termios.h>
#include <unistd.h>

int main() {
    termios saved{}, raw{};
    tcgetattr(STDIN_FILENO, &saved);
    raw = saved;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    const char screen[] = "\x1b[H\x1b[2JName: ";
    write(STDOUT_FILENO, screen, sizeof screen - 1);
    char c;
    while (read(STDIN_FILENO, &c, 1) == 1 && c != 27) {
        if (c == 127 || c == 8)
            write(STDOUT_FILENO, "\b \b", 3);
        else
            write(STDOUT_FILENO, &c, 1);
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return 0;
}
