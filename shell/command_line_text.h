// The viewer's command line, korvex.exe [--mode software|opengl|direct3d] [--frame] [MODEL], as
// words already split by the C runtime. Portable: no platform header.
#pragma once

#include <string>
#include <vector>

extern const char COMMAND_LINE_USAGE[];

struct CommandLineOptions {
    int mode = -1;      // a DisplayMode value, or -1 to ask with the mode dialog
    bool frame = false; // frame the model once it is open
    bool help = false;
    std::string model; // empty: start without a model
    std::string error; // set when the words are refused
};

// Reads the words after the program name. Returns false with options->error set for an unknown
// option, a missing or unknown mode, a repeated option or a second model. "--" ends the options,
// so a model whose name starts with '-' can be named.
bool ParseCommandLine(const std::vector<std::string>& words, CommandLineOptions* options);
