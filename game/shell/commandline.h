#pragma once

// What `velmo` does when it is given options of its own (--help, --version, the exports):
// it answers on the terminal and ends without opening a window, and so without needing a
// display at all.
namespace CommandLine {

// Whether the arguments ask for the command line rather than the game: any argument that is
// not one of Qt's own options (-platform X, --style X, -reverse …), which start the game and
// reach Qt as they are. An unknown option or a stray word goes to the command line too, to be
// refused there: decided before any QApplication, so that no display is needed to say so.
bool wanted(int argc, char *argv[]);

// Runs the command line, passing over Qt's options, and answers the process's exit status:
// 0 done, 1 an export failed, 2 the arguments were not understood.
int run(int argc, char *argv[]);

} // namespace CommandLine
