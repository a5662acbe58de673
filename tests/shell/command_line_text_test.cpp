// The viewer's command line: what is accepted and what is refused with a reason.
#include "shell/command_line_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each row is a word list ParseCommandLine must accept; the empty list shows the values when no
// word sets them: mode -1, frame and help false, no model.
TEST(CommandLineTextTest, AcceptedWords)
{
    const struct {
        std::vector<std::string> words;
        // The rows give "software" as 0, "opengl" as 2 and "direct3d" as 3, in either the "--mode
        // x" or the "--mode=x" form.
        int mode;
        bool frame, help;
        std::string model;
    } rows[] = {
        {{}, -1, false, false, ""},
        {{"C:\\my models\\tank.ase"}, -1, false, false, "C:\\my models\\tank.ase"},
        {{"--mode", "opengl", "--frame", "a.ase"}, 2, true, false, "a.ase"},
        {{"a.ase", "--mode=direct3d"}, 3, false, false, "a.ase"},
        {{"--mode", "software"}, 0, false, false, ""},
        {{"--help"}, -1, false, true, ""},
        {{"--", "-odd name.ase"}, -1, false, false, "-odd name.ase"},
        {{"-"}, -1, false, false, "-"},
    };
    for (const auto& row : rows) {
        // The empty row has no first word, so it is traced as "(none)".
        SCOPED_TRACE(row.words.empty() ? std::string("(none)") : row.words[0]);
        CommandLineOptions options;
        ASSERT_TRUE(ParseCommandLine(row.words, &options)) << options.error;
        EXPECT_EQ(options.mode, row.mode);
        EXPECT_EQ(options.frame, row.frame);
        EXPECT_EQ(options.help, row.help);
        EXPECT_EQ(options.model, row.model);
        EXPECT_TRUE(options.error.empty());
    }
}

TEST(CommandLineTextTest, RefusedWordsSayWhy)
{
    // Refused are a missing or unknown mode name, a repeated option, an unknown option, a second
    // model and an empty word.
    const std::vector<std::string> refused[] = {
        {"--mode"},           {"--mode", "directdraw"}, {"--mode=Vulkan"},        {"--mode", "opengl", "--mode", "software"},
        {"--frame", "--frame"}, {"--fullscreen"},        {"a.ase", "b.ase"},       {"-x"},
        {""},
    };
    for (const auto& words : refused) {
        // Every list here holds at least one word, so words[0] always exists.
        SCOPED_TRACE(words[0]);
        CommandLineOptions options;
        EXPECT_FALSE(ParseCommandLine(words, &options));
        // A refusal must give its reason in error.
        EXPECT_FALSE(options.error.empty());
    }
}

} // namespace
