// The folders keep to the layer table of docs/ARCHITECTURE.md: no file includes a header of a
// layer its own does not link, and every source folder has its row.
#include "LayerRules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace korvex::layers;
namespace fs = std::filesystem;

namespace {

// Has the shape of the real document: prose around the table, a separator row, a link without
// backticks, a row with two targets, and a folder nested inside another layer's folder. The "(C)"
// after lib_low lies outside the backticks and is dropped.
const char kTable[] = R"(
Some text.

| Layer | Target | Folder | Links |
|---|---|---|---|
| bottom | `lib_low` (C) | `low` | pthreads |
| middle | `lib_mid` | `mid` | `lib_low`, QtCore |
| widgets | `lib_mid_ui` | `mid/ui` | `lib_mid` |
| top | `lib_top`, `top-exe` | `top` | `lib_mid_ui` |

After the table.
)";

// Binary mode keeps the bytes as stored. An unreadable file yields an empty string, which the
// project test then catches through its row-count assertion.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The project's own sources: every folder but tests, build trees and hidden ones.
std::vector<SourceFile> projectSources(const fs::path& root) {
    std::vector<SourceFile> files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string name = it->path().filename().string();
        // Folders starting with "." or "build" are pruned at any depth, but "tests" only at the
        // top level, so a nested folder of that name is still scanned.
        if (it->is_directory() && (name.rfind('.', 0) == 0 || name.rfind("build", 0) == 0 ||
                                   (it.depth() == 0 && name == "tests"))) {
            // Without this the iterator would still descend into the skipped folder.
            it.disable_recursion_pending();
            continue;
        }
        const std::string ext = it->path().extension().string();
        // Only these three extensions count, matching isSource in LayerRules.
        if (!it->is_regular_file() || (ext != ".c" && ext != ".cpp" && ext != ".h"))
            continue;
        // generic_string gives forward slashes, which the rules split paths on.
        files.push_back({fs::relative(it->path(), root).generic_string(),
                         quotedIncludes(readFile(it->path()))});
    }
    return files;
}

} // namespace

// Row bottom has no links because pthreads has no backticks; row middle keeps lib_low and loses
// QtCore.
TEST(LayerRules, TableRowsGiveFolderTargetsAndProjectLinks) {
    const std::vector<Layer> layers = parseLayerTable(kTable);
    ASSERT_EQ(layers.size(), 4u);
    EXPECT_EQ(layers[0].folder, "low");
    EXPECT_EQ(layers[0].targets, std::vector<std::string>{"lib_low"});
    EXPECT_TRUE(layers[0].links.empty());
    EXPECT_EQ(layers[1].links, std::vector<std::string>{"lib_low"});
    EXPECT_EQ(layers[3].targets, (std::vector<std::string>{"lib_top", "top-exe"}));
}

// Each case's file joins a tree with one header per layer folder. "through a linked layer" passes
// because top reaches low by way of mid/ui and mid. "written with a folder prefix" fails because
// mid does not reach top. "ui_Form.h" resolves to no header and is ignored.
TEST(LayerRules, IncludesAreJudgedByTheLinksOfTheFilesLayer) {
    const std::vector<Layer> layers = parseLayerTable(kTable);
    struct Case {
        const char* name;
        SourceFile file;
        bool violates;
    } cases[] = {
        {"own folder", {"mid/A.cpp", {"A.h"}}, false},
        {"a linked layer", {"mid/A.cpp", {"Low.h"}}, false},
        {"through a linked layer", {"top/T.cpp", {"Low.h"}}, false},
        {"a higher layer", {"low/L.c", {"A.h"}}, true},
        {"a nested folder is its own layer", {"mid/A.cpp", {"Dialog.h"}}, true},
        {"the nested layer reaches its parent", {"mid/ui/Dialog.cpp", {"A.h"}}, false},
        {"written with a folder prefix", {"mid/A.h", {"top/Top.h"}}, true},
        {"generated or unknown headers", {"low/L.c", {"ui_Form.h"}}, false},
    };
    for (const Case& c : cases) {
        const std::vector<SourceFile> tree = {
            {"low/Low.h", {}}, {"mid/A.h", {}}, {"mid/ui/Dialog.h", {}}, {"top/Top.h", {}}, c.file};
        const std::vector<Violation> found = findViolations(layers, tree);
        EXPECT_EQ(!found.empty(), c.violates) << c.name;
    }
}

// top/x.txt is not a source file, so its folder is not named even if it were missing; mid has a
// row.
TEST(LayerRules, FoldersOutsideTheTableAreNamed) {
    const std::vector<Layer> layers = parseLayerTable(kTable);
    const std::set<std::string> missing =
        foldersWithoutLayer(layers, {{"mid/A.cpp", {}}, {"stray/B.cpp", {}}, {"top/x.txt", {}}});
    EXPECT_EQ(missing, std::set<std::string>{"stray"});
}

// The two size assertions keep the test from passing emptily: a missing table or an empty scan
// would otherwise find no violations.
TEST(ProjectLayers, NoFolderIncludesAHeaderOfAHigherLayer) {
    const fs::path root(KORVEX_SOURCE_DIR);
    const std::vector<Layer> layers = parseLayerTable(readFile(root / "docs/ARCHITECTURE.md"));
    ASSERT_GE(layers.size(), 10u) << "the layer table of docs/ARCHITECTURE.md was not found";
    const std::vector<SourceFile> files = projectSources(root);
    ASSERT_GT(files.size(), 100u);
    for (const Violation& v : findViolations(layers, files))
        ADD_FAILURE() << v.file << " includes " << v.header << ", a layer it does not link";
    for (const std::string& folder : foldersWithoutLayer(layers, files))
        ADD_FAILURE() << "source folder " << folder << " has no row in the layer table";
}
