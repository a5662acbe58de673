// The readers as the tests drive them: one reader's read of bytes or a file, installed in the
// scene by the loader (InstallModelRead) as LoadModelFile installs it, without the framing.
// After a refusal ModelLoadFailure() says why.
#pragma once

#include "formats/model_loader.h"
#include "formats/model_read.h"

#include <string>

// The input record for a file's bytes, the companion files read from folder.
ModelInput InputOf(const std::string& bytes, const std::string& folder = std::string());

// Reads input with format's reader and installs the read. Returns 1, or 0 with the scene as it was.
int ReadIntoScene(ModelFormat format, ModelInput& input);

// The same for bytes (companion files from folder).
int ReadIntoScene(ModelFormat format, const std::string& bytes, const std::string& folder = std::string());

// The same for a file named by path, which the readers that read in blocks (ASE, binary STL and PLY) read
// so; companion files come from the file's folder.
int ReadFileIntoScene(ModelFormat format, const char* path);
