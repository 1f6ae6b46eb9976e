#pragma once

#include <QString>

namespace tideloom::host {

// What the command line asks of one start. Read before any window system is reached, so that
// `--help` and `--version` work where no display is.
struct CommandLine {
    // Start in the tray only, with no window shown (what the login autostart asks for).
    bool hidden = false;
    // Set when the process is to end at once with this status after printing `output`
    // (to standard output for status 0, to standard error otherwise).
    int exitStatus = -1;
    QString output;

    bool exits() const { return exitStatus >= 0; }
};

// Reads the arguments the process was started with (`argv[0]` is the program). Unknown
// options and stray arguments answer status 2 with the usage.
CommandLine parseCommandLine(int argc, const char *const *argv);

// Writes `output` where it belongs and answers the status the process ends with.
int finishCommandLine(const CommandLine &command);

} // namespace tideloom::host
