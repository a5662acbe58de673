/*
 * Turns the words after the program name into CommandLineOptions in one pass, left to right. Each
 * word is either "--", an option, or the model name. The first refused word stops the pass with
 * options->error set, so later words are never looked at.
 */
#include "shell/command_line_text.h"

const char COMMAND_LINE_USAGE[] =
    "Usage: korvex.exe [--mode software|opengl|direct3d] [--frame] [MODEL]\n"
    "\n"
    "  --mode MODE   start in this display mode without the mode dialog\n"
    "  --frame       frame the model after opening it (as View > Frame Model)\n"
    "  --help        show this text\n"
    "  MODEL         a model file to open once the mode has started";

namespace {

// DisplayMode values; DirectDraw is not offered, as in the mode dialog.
int ModeNamed(const std::string& name)
{
    // Names match exactly and case by case, so "OpenGL" gives -1.
    if (name == "software") {
        return 0;
    }
    if (name == "opengl") {
        return 2;
    }
    if (name == "direct3d") {
        return 3;
    }
    return -1;
}

// Returns false so that a caller can refuse and leave with one statement.
bool Refuse(CommandLineOptions* options, const std::string& error)
{
    options->error = error;
    return false;
}

} // namespace

bool ParseCommandLine(const std::vector<std::string>& words, CommandLineOptions* options)
{
    *options = CommandLineOptions{};
    bool optionsEnded = false;
    bool modeGiven = false;
    bool modelGiven = false;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // A lone "-" is too short to be an option and becomes the model name. After "--", every
        // word is a model name.
        const bool isOption = !optionsEnded && word.size() > 1 && word[0] == '-';
        if (!optionsEnded && word == "--") {
            optionsEnded = true;
        } else if (isOption && (word == "--help" || word == "-h" || word == "/?")) {
            options->help = true;
        } else if (isOption && word == "--frame") {
            if (options->frame) {
                return Refuse(options, "--frame is given twice.");
            }
            options->frame = true;
        } else if (isOption && (word == "--mode" || word.compare(0, 7, "--mode=") == 0)) {
            if (modeGiven) {
                return Refuse(options, "--mode is given twice.");
            }
            std::string name;
            if (word == "--mode") {
                if (i + 1 >= words.size()) {
                    return Refuse(options, "--mode needs a mode: software, opengl or direct3d.");
                }
                // The next word is taken as the name even if it starts with '-': "--mode --frame"
                // is refused as the unknown mode "--frame".
                name = words[++i];
            } else {
                // "--mode=" leaves an empty name, which ModeNamed refuses.
                name = word.substr(7);
            }
            options->mode = ModeNamed(name);
            if (options->mode < 0) {
                return Refuse(options, "Unknown mode \"" + name + "\": use software, opengl or direct3d.");
            }
            modeGiven = true;
        } else if (isOption) {
            return Refuse(options, "Unknown option \"" + word + "\".");
        } else if (word.empty()) {
            return Refuse(options, "An empty model name.");
        } else if (modelGiven) {
            return Refuse(options, "Only one model can be opened: \"" + word + "\" is a second one.");
        } else {
            options->model = word;
            modelGiven = true;
        }
    }
    return true;
}
