// Where the panes go in each layout. Expected rectangles are worked out by hand for a
// 1000 x 600 grid (and an odd 899 x 541 one), corners inclusive.
#include "PaneGeometry.h"

#include <gtest/gtest.h>

#include <map>

namespace korvex {
namespace {

// Builds a QRect from inclusive corners, so corners(2, 2, 997, 597) is 996 x 596 pixels.
QRect corners(int x1, int y1, int x2, int y2) {
    return QRect(QPoint(x1, y1), QPoint(x2, y2));
}

// One request to computePaneGeometry with its expected rectangles, as mode, selected pane, slot
// count, grid width and height.
struct GeometryCase {
    const char* name;
    int mode, selected, slotCount, width, height;
    std::map<int, QRect> panes; // every other pane is empty
    // Lies one pixel outside the shown panes on every side, e.g. panes 2..995 give a frame 1..996.
    QRect frame;
};

// Runs once for each case below, each named by its name field.
class PaneLayouts : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(PaneLayouts, PlaceThePanesAndTheFrame) {
    const GeometryCase& c = GetParam();
    // selected picks the pane the single layout shows and the pair the pair layout shows.
    const PaneGeometry g = computePaneGeometry(c.mode, c.selected, c.slotCount, c.width, c.height);
    std::vector<int> shown;
    for (int i = 0; i < kPaneSlots; ++i) {
        const auto expected = c.panes.find(i);
        EXPECT_EQ(g.panes[i], expected == c.panes.end() ? QRect() : expected->second)
            << "pane " << i;
        if (expected != c.panes.end())
            shown.push_back(i);
    }
    EXPECT_EQ(g.shown, shown);
    EXPECT_EQ(g.frame, c.frame);
}

// In the 1000 x 600 cases a lone pane spans x 2..997 and y 2..597, two pixels in at the start and
// three at the end. Two columns are 496 wide with a two-pixel gap, 2 + 496 + 2 + 496 = 996, so the
// right pane ends at 995. A pair keeps the 296-pixel row height, centred at y 152..447. Three
// columns are 329 wide: 2..330, 333..661, 664..992. At 899 x 541 the grid-2 panes come out 445 x
// 266, the fractions dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, PaneLayouts,
    ::testing::Values(
        GeometryCase{"one_slot",
                     0,
                     0,
                     1,
                     1000,
                     600,
                     {{0, corners(2, 2, 997, 597)}},
                     corners(1, 1, 998, 598)},
        GeometryCase{"single_pane_three_of_four",
                     0,
                     3,
                     4,
                     1000,
                     600,
                     {{3, corners(2, 2, 997, 597)}},
                     corners(1, 1, 998, 598)},
        GeometryCase{"two_side_by_side",
                     1,
                     1,
                     2,
                     1000,
                     600,
                     {{0, corners(2, 152, 497, 447)}, {1, corners(500, 152, 995, 447)}},
                     corners(1, 151, 996, 448)},
        GeometryCase{"second_pair_of_four",
                     1,
                     3,
                     4,
                     1000,
                     600,
                     {{2, corners(2, 152, 497, 447)}, {3, corners(500, 152, 995, 447)}},
                     corners(1, 151, 996, 448)},
        GeometryCase{"grid_2x2",
                     2,
                     0,
                     4,
                     1000,
                     600,
                     {{0, corners(2, 2, 497, 297)},
                      {1, corners(500, 2, 995, 297)},
                      {2, corners(2, 300, 497, 595)},
                      {3, corners(500, 300, 995, 595)}},
                     corners(1, 1, 996, 596)},
        GeometryCase{"grid_2x2_odd_size",
                     2,
                     0,
                     4,
                     899,
                     541,
                     {{0, corners(2, 2, 446, 267)},
                      {1, corners(449, 2, 893, 267)},
                      {2, corners(2, 270, 446, 535)},
                      {3, corners(449, 270, 893, 535)}},
                     corners(1, 1, 894, 536)},
        GeometryCase{"grid_3x3",
                     3,
                     0,
                     9,
                     1000,
                     600,
                     {{0, corners(2, 2, 330, 197)},
                      {1, corners(333, 2, 661, 197)},
                      {2, corners(664, 2, 992, 197)},
                      {3, corners(2, 200, 330, 395)},
                      {4, corners(333, 200, 661, 395)},
                      {5, corners(664, 200, 992, 395)},
                      {6, corners(2, 398, 330, 593)},
                      {7, corners(333, 398, 661, 593)},
                      {8, corners(664, 398, 992, 593)}},
                     corners(1, 1, 993, 594)},
        // Panes without a slot get no place even when the layout has room for them.
        GeometryCase{"grid_3x3_with_four_slots",
                     3,
                     0,
                     4,
                     1000,
                     600,
                     {{0, corners(2, 2, 330, 197)},
                      {1, corners(333, 2, 661, 197)},
                      {2, corners(664, 2, 992, 197)},
                      {3, corners(2, 200, 330, 395)}},
                     corners(1, 1, 993, 594)},
        // The last pair of nine slots has only one pane.
        GeometryCase{"pair_of_the_ninth",
                     1,
                     8,
                     9,
                     1000,
                     600,
                     {{8, corners(2, 152, 497, 447)}},
                     corners(1, 151, 996, 448)}),
    [](const auto& info) { return std::string(info.param.name); });

// In grid 2 one horizontal line at y 299 and one vertical at x 499 lie in the two-pixel gaps, each
// spanning the frame. In grid 3 the lines are at y 200 and 398 and at x 333 and 664, the first row
// and column of the second and third rows and columns of panes.
TEST(PaneSeparators, RunBetweenRowsAndColumnsOfTheGrids) {
    const PaneGeometry two = computePaneGeometry(kLayoutGrid2, 0, 4, 1000, 600);
    EXPECT_EQ(two.gridLines,
              (std::vector<QLine>{QLine(1, 299, 996, 299), QLine(499, 1, 499, 596)}));
    const PaneGeometry three = computePaneGeometry(kLayoutGrid3, 0, 9, 1000, 600);
    EXPECT_EQ(three.gridLines,
              (std::vector<QLine>{QLine(1, 200, 993, 200), QLine(1, 398, 993, 398),
                                  QLine(333, 1, 333, 594), QLine(664, 1, 664, 594)}));
    // The single and pair layouts draw no separators.
    EXPECT_TRUE(computePaneGeometry(kLayoutSingle, 0, 9, 1000, 600).gridLines.empty());
    EXPECT_TRUE(computePaneGeometry(kLayoutPair, 0, 2, 1000, 600).gridLines.empty());
}

} // namespace
} // namespace korvex
