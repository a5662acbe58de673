/*
 * Drives one model reader outside LoadModelFile: the input record holds bytes or a path, plus a
 * folder for companion files; the format's reader fills a ModelRead, and InstallModelRead takes
 * the reader's result to decide whether it enters the scene.
 */
#include "support/model_reads.h"

#include "files/file_paths.h"

ModelInput InputOf(const std::string& bytes, const std::string& folder)
{
    ModelInput input;
    input.bytes.assign(bytes.begin(), bytes.end());
    input.folder = folder;
    return input;
}

int ReadIntoScene(ModelFormat format, ModelInput& input)
{
    ModelRead read;
    const int loaded = ReaderOf(format)(input, read);
    return InstallModelRead(format, loaded, read, input.folder);
}

int ReadIntoScene(ModelFormat format, const std::string& bytes, const std::string& folder)
{
    ModelInput input = InputOf(bytes, folder);
    return ReadIntoScene(format, input);
}

int ReadFileIntoScene(ModelFormat format, const char* path)
{
    ModelInput input;
    input.path = path;
    input.folder = FolderOf(path);
    return ReadIntoScene(format, input);
}
