#include "DarkStyle.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QPalette>
#include <QStyleFactory>

#include <algorithm>
#include <vector>

// The style sheet lives in a static library: its resources must be registered by hand.
static void registerDarkStyleResources() {
    Q_INIT_RESOURCE(darkstyle);
}

namespace korvex {

namespace {

const QString kStyleSheetPath = QStringLiteral(":/darkstyle/material-blue.qss");

// DarkStyles that wrap the shared Fusion style. QProxyStyle assumes it owns its base style
// and makes itself the base's proxy; with one base behind several proxies neither may be
// left to the last one constructed, or destroying it would delete the base or leave the
// base drawing through a dead proxy.
std::vector<DarkStyle*>& sharedBaseUsers() {
    static std::vector<DarkStyle*> users;
    return users;
}

void adoptSharedBase(DarkStyle* style) {
    QStyle* shared = DarkStyle::sharedFusion();
    if (shared == nullptr || style->baseStyle() != shared)
        return;
    shared->setParent(nullptr); // shared by all: no DarkStyle deletes it
    sharedBaseUsers().push_back(style);
}

struct PaletteEntry {
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
    QColor colour;
};

const PaletteEntry kPalette[] = {
    {QPalette::All, QPalette::Window, QColor(53, 53, 53)},
    {QPalette::All, QPalette::WindowText, Qt::white},
    {QPalette::Disabled, QPalette::WindowText, QColor(127, 127, 127)},
    {QPalette::All, QPalette::Base, QColor(42, 42, 42)},
    {QPalette::All, QPalette::AlternateBase, QColor(66, 66, 66)},
    {QPalette::All, QPalette::ToolTipBase, Qt::white},
    {QPalette::All, QPalette::ToolTipText, QColor(53, 53, 53)},
    {QPalette::All, QPalette::Text, Qt::white},
    {QPalette::Disabled, QPalette::Text, QColor(127, 127, 127)},
    {QPalette::All, QPalette::Dark, QColor(35, 35, 35)},
    {QPalette::All, QPalette::Shadow, QColor(20, 20, 20)},
    {QPalette::All, QPalette::Button, QColor(53, 53, 53)},
    {QPalette::All, QPalette::ButtonText, Qt::white},
    {QPalette::Disabled, QPalette::ButtonText, QColor(127, 127, 127)},
    {QPalette::All, QPalette::BrightText, Qt::red},
    {QPalette::All, QPalette::Link, QColor(42, 130, 218)},
    {QPalette::All, QPalette::Highlight, QColor(42, 130, 218)},
    {QPalette::Disabled, QPalette::Highlight, QColor(80, 80, 80)},
    {QPalette::All, QPalette::HighlightedText, Qt::white},
    {QPalette::Disabled, QPalette::HighlightedText, QColor(127, 127, 127)},
};

} // namespace

DarkStyle::DarkStyle() : DarkStyle(sharedFusion()) {}

DarkStyle::DarkStyle(QStyle* style) : QProxyStyle(style) {
    registerDarkStyleResources();
    adoptSharedBase(this);
}

DarkStyle::~DarkStyle() {
    auto& users = sharedBaseUsers();
    const auto it = std::find(users.begin(), users.end(), this);
    if (it == users.end())
        return;
    users.erase(it);
    QStyle* shared = sharedFusion();
    if (shared->proxy() == this && !users.empty()) {
        // Hand the shared base to a DarkStyle that lives on; setBaseStyle makes it the proxy.
        users.back()->setBaseStyle(shared);
        shared->setParent(nullptr);
    }
}

QStyle* DarkStyle::sharedFusion() {
    static QStyle* const fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    return fusion;
}

void DarkStyle::polish(QPalette& palette) {
    for (const PaletteEntry& entry : kPalette)
        palette.setBrush(entry.group, entry.role, QBrush(entry.colour, Qt::SolidPattern));
}

void DarkStyle::polish(QApplication* app) {
    if (app == nullptr || polishingApplication_)
        return;
    polishingApplication_ = true;
    QFont font = QApplication::font();
    // A font sized in pixels has no point size to enlarge.
    if (font.pointSize() > 0) {
        font.setPointSize(font.pointSize() + 1);
        QApplication::setFont(font);
    }
    QFile sheet(kStyleSheetPath);
    if (sheet.open(QIODevice::ReadOnly | QIODevice::Text))
        app->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    polishingApplication_ = false;
}

} // namespace korvex
