// The layer table of docs/ARCHITECTURE.md read as rules, and the check of a source tree's
// includes against them: a file may include headers of its own folder and of the folders of
// the targets its folder's target links, directly or through them, and nothing above.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace korvex::layers {

struct Layer {
    std::string folder;
    std::vector<std::string> targets;
    std::vector<std::string> links; // targets of this table only; system libraries left out
};

// Rows of the first Markdown table whose header starts with "| Layer |". Cells: name, targets,
// folder, links; names in backticks are the project's own.
std::vector<Layer> parseLayerTable(const std::string& markdown);

struct SourceFile {
    std::string path;                  // relative to the tree, "reader/Reader.cpp"
    std::vector<std::string> includes; // quoted includes as written, "Reader.h"
};

// Quoted includes of a C or C++ file's text.
std::vector<std::string> quotedIncludes(const std::string& text);

struct Violation {
    std::string file;
    std::string header; // the included header's path
};

// Each include that resolves (by file name) to a header in a folder the file's layer does not
// reach. Files outside every layer folder are not checked; a file belongs to the deepest layer
// folder that contains it.
std::vector<Violation> findViolations(const std::vector<Layer>& layers,
                                      const std::vector<SourceFile>& files);

// Source folders (holding .c/.cpp/.h files) that no row of the table names.
std::set<std::string> foldersWithoutLayer(const std::vector<Layer>& layers,
                                          const std::vector<SourceFile>& files);

} // namespace korvex::layers
