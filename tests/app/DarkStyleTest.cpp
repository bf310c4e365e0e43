/*
 * Checks the dark proxy style from outside. polish(QPalette&) must put a solid colour into every
 * listed role in all three colour groups. polish(QApplication*) must raise a point-sized font by
 * one point and load the style sheet from the Qt resource. The Fusion base must be shared between
 * DarkStyle objects and outlive each of them. Tests that change the application's font or sheet
 * use the AppState fixture, so the next test starts from the earlier state.
 */
#include "DarkStyle.h"

#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <memory>

using korvex::DarkStyle;

// Resource registration lives in the global namespace.
static void unregisterStyleSheet() {
    Q_CLEANUP_RESOURCE(darkstyle);
}
static void registerStyleSheet() {
    Q_INIT_RESOURCE(darkstyle);
}

namespace {

// Reads the same resource DarkStyle is expected to load, so the tests compare against the file's
// own text. It returns an empty string when the resource cannot be opened, which the ASSERT_FALSE
// in PolishEnlargesFontAndSetsStyleSheet turns into a failure.
QString resourceSheet() {
    QFile file(QStringLiteral(":/darkstyle/material-blue.qss"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Restores the application's font and style sheet after a test changed them.
struct AppState : ::testing::Test {
    // Both members are initialised when the fixture is built, before the test body runs, so
    // TearDown puts back the values from before any change the test made.
    QFont font = QApplication::font();
    QString sheet = qApp->styleSheet();
    void TearDown() override {
        qApp->setStyleSheet(sheet);
        QApplication::setFont(font);
    }
};

TEST(DarkStylePalette, MatchesTheTable) {
    // Only WindowText, Text, ButtonText, HighlightedText and Highlight differ in the disabled
    // group. The first four turn grey there, and Highlight turns (80, 80, 80).
    const QColor white(255, 255, 255), grey(127, 127, 127);
    // role, colour in the active and inactive groups, colour in the disabled group
    const struct {
        QPalette::ColorRole role;
        QColor normal;
        QColor disabled;
    } table[] = {
        {QPalette::Window, QColor(53, 53, 53), QColor(53, 53, 53)},
        {QPalette::WindowText, white, grey},
        {QPalette::Base, QColor(42, 42, 42), QColor(42, 42, 42)},
        {QPalette::AlternateBase, QColor(66, 66, 66), QColor(66, 66, 66)},
        {QPalette::ToolTipBase, white, white},
        {QPalette::ToolTipText, QColor(53, 53, 53), QColor(53, 53, 53)},
        {QPalette::Text, white, grey},
        {QPalette::Dark, QColor(35, 35, 35), QColor(35, 35, 35)},
        {QPalette::Shadow, QColor(20, 20, 20), QColor(20, 20, 20)},
        {QPalette::Button, QColor(53, 53, 53), QColor(53, 53, 53)},
        {QPalette::ButtonText, white, grey},
        {QPalette::BrightText, QColor(255, 0, 0), QColor(255, 0, 0)},
        {QPalette::Link, QColor(42, 130, 218), QColor(42, 130, 218)},
        {QPalette::Highlight, QColor(42, 130, 218), QColor(80, 80, 80)},
        {QPalette::HighlightedText, white, grey},
    };
    DarkStyle style;
    // Start from a palette where every role is something else.
    QPalette palette(QColor(1, 2, 3));
    // Each listed role first gets a patterned brush of another colour. The test then fails if
    // polish skips a role, or if it changes only the colour and keeps the Dense4Pattern brush
    // style.
    for (const auto& row : table)
        palette.setBrush(row.role, QBrush(QColor(1, 2, 3), Qt::Dense4Pattern));
    style.polish(palette);
    for (const auto& row : table) {
        SCOPED_TRACE(row.role);
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            EXPECT_EQ(palette.color(group, row.role), row.normal) << "group " << group;
            EXPECT_EQ(palette.brush(group, row.role).style(), Qt::SolidPattern);
        }
        EXPECT_EQ(palette.color(QPalette::Disabled, row.role), row.disabled);
        EXPECT_EQ(palette.brush(QPalette::Disabled, row.role).style(), Qt::SolidPattern);
    }
}

TEST_F(AppState, PolishEnlargesFontAndSetsStyleSheet) {
    const QString expected = resourceSheet();
    ASSERT_FALSE(expected.isEmpty());
    // The sheet must use the same blue as the palette's Link and Highlight roles.
    EXPECT_TRUE(expected.contains(QStringLiteral("rgb(42, 130, 218)")));

    // The font starts at a known 10 points and the sheet is cleared, so neither the expected 11
    // nor the sheet comparison can pass from what an earlier test left behind.
    QFont base = QApplication::font();
    base.setPointSize(10);
    QApplication::setFont(base);
    qApp->setStyleSheet(QString());

    DarkStyle style;
    style.polish(qApp);
    EXPECT_EQ(QApplication::font().pointSize(), 11);
    EXPECT_EQ(qApp->styleSheet(), expected);
}

// A font set by pixel size has no point size (pointSize() is -1), so polish must keep it at 14
// pixels instead of adding a point.
TEST_F(AppState, PixelSizedFontIsLeftAlone) {
    QFont base = QApplication::font();
    base.setPixelSize(14);
    QApplication::setFont(base);
    DarkStyle style;
    style.polish(qApp);
    EXPECT_EQ(QApplication::font().pixelSize(), 14);
}

TEST_F(AppState, MissingStyleSheetLeavesTheOldOne) {
    QFont base = QApplication::font();
    base.setPointSize(9);
    QApplication::setFont(base);
    qApp->setStyleSheet(QStringLiteral("QWidget { color: red; }"));

    DarkStyle style;
    // The resource is missing only around this one polish call and is registered again at once, so
    // later tests still find the sheet. The font still grows from 9 to 10 while the old sheet
    // stays.
    unregisterStyleSheet();
    style.polish(qApp);
    registerStyleSheet();
    EXPECT_EQ(QApplication::font().pointSize(), 10);
    EXPECT_EQ(qApp->styleSheet(), QStringLiteral("QWidget { color: red; }"));
}

TEST(DarkStyleBase, FusionIsSharedAndOutlivesEachStyle) {
    // The QPointer becomes null if the shared style is ever deleted, and the later checks rely on
    // that.
    QStyle* shared = DarkStyle::sharedFusion();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->objectName().toLower(), QStringLiteral("fusion"));
    QPointer<QStyle> watch(shared);

    auto first = std::make_unique<DarkStyle>();
    auto second = std::make_unique<DarkStyle>();
    EXPECT_EQ(first->baseStyle(), shared);
    EXPECT_EQ(second->baseStyle(), shared);

    // Destroying the newest style must not take the shared base with it, nor leave the base
    // drawing through a dead proxy.
    second.reset();
    // Once the newer style is gone, the base's proxy must point back at the first style, which
    // still exists. Rendering a slider through the first style then draws through the base and its
    // proxy.
    ASSERT_FALSE(watch.isNull());
    EXPECT_EQ(shared->proxy(), first.get());
    QSlider slider(Qt::Horizontal);
    slider.setStyle(first.get());
    slider.resize(120, 24);
    QPixmap target(slider.size());
    slider.render(&target);

    // With no DarkStyle left, the shared base is still alive. A new style takes it over and
    // becomes its proxy again.
    first.reset();
    EXPECT_FALSE(watch.isNull());
    DarkStyle third;
    EXPECT_EQ(third.baseStyle(), shared);
    EXPECT_EQ(shared->proxy(), &third);
}

// A base passed to the constructor belongs to the style: the QPointer turns null once the style
// leaves its scope.
TEST(DarkStyleBase, GivenBaseIsOwned) {
    QPointer<QStyle> own(QStyleFactory::create(QStringLiteral("Fusion")));
    {
        DarkStyle style(own.data());
        EXPECT_EQ(style.baseStyle(), own.data());
    }
    EXPECT_TRUE(own.isNull());
}

TEST_F(AppState, InstalledAsApplicationStyle) {
    QFont base = QApplication::font();
    base.setPointSize(12);
    QApplication::setFont(base);
    // QApplication takes ownership of the installed style and polishes the whole application with
    // it. So the palette, the font (12 points to 13) and the sheet all change without an explicit
    // polish call. The button is rendered so that drawing goes through the installed style.
    QApplication::setStyle(new DarkStyle);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(53, 53, 53));
    EXPECT_EQ(QApplication::palette().color(QPalette::Disabled, QPalette::Text),
              QColor(127, 127, 127));
    EXPECT_EQ(QApplication::font().pointSize(), 13);
    EXPECT_EQ(qApp->styleSheet(), resourceSheet());
    QPushButton button(QStringLiteral("OK"));
    button.resize(80, 30);
    QPixmap target(button.size());
    button.render(&target);
}

} // namespace
