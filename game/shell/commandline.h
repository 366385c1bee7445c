#pragma once

// What `velmo` does when it is given options of its own (--help, --version, the exports):
// it answers on the terminal and ends without opening a window, and so without needing a
// display at all.
namespace CommandLine {

// Whether the arguments ask for the command line rather than the game: any argument of the
// form --name or -h / -v. Qt's own single-dash options (-platform, -style …) still go to the
// game.
bool wanted(int argc, char *argv[]);

// Runs the command line and answers the process's exit status: 0 done, 1 an export failed,
// 2 the arguments were not understood.
int run(int argc, char *argv[]);

} // namespace CommandLine
