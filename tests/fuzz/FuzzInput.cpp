/*
 * Keeps one scratch folder per process for fuzz entry points: it is made under the system
 * temporary directory on first use, receives each input as a file written over any earlier one of
 * that name, can be emptied between inputs, and is removed with everything in it when static
 * objects are destroyed at exit.
 */
#include "FuzzInput.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace korvex::fuzz {

// A function-local static, so the folder is made on the first call only and destroyed at normal
// exit.
ScratchFolder& ScratchFolder::instance() {
    static ScratchFolder folder;
    return folder;
}

ScratchFolder::ScratchFolder() {
    // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a writable string
    // that then becomes the path; with no folder no input could be written, so failure throws.
    std::string pattern = (std::filesystem::temp_directory_path() / "korvex-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a scratch folder in " + pattern);
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    // A destructor must not throw, so a folder that cannot be removed is left behind silently.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchFolder::writeFile(const std::string& relative, const uint8_t* data,
                                     size_t size) {
    const std::filesystem::path full = std::filesystem::path(path_) / relative;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    // Testing the stream after close catches a failed open, write or final flush in one check.
    if (!out)
        throw std::runtime_error("cannot write " + full.string());
    return full.string();
}

void ScratchFolder::clear() {
    // With the error_code overload a missing or unreadable folder ends the loop instead of
    // throwing.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(path_, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
}

} // namespace korvex::fuzz
