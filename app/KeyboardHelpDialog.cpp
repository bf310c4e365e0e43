/*
 * Fills the help dialog's key table from keyBindings(), one row per binding, with the key names in
 * column 0 and the description in column 1.
 */
#include "KeyboardHelpDialog.h"

#include "KeyboardShortcuts.h"

#include "ui_KeyboardHelpDialog.h"

#include <QHeaderView>

namespace korvex {

KeyboardHelpDialog::KeyboardHelpDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::KeyboardHelpDialog>()) {
    ui->setupUi(this);
    const std::vector<KeyBinding>& bindings = keyBindings();
    // The row count is set first, because setItem needs its row to exist already.
    ui->keyTable->setRowCount(static_cast<int>(bindings.size()));
    for (int row = 0; row < static_cast<int>(bindings.size()); ++row) {
        ui->keyTable->setItem(row, 0, new QTableWidgetItem(bindings[row].keyNames));
        ui->keyTable->setItem(row, 1, new QTableWidgetItem(bindings[row].description));
    }
    ui->keyTable->resizeColumnToContents(0);
    // Column 0 is sized to its text now and keeps tracking its contents later, so key names are
    // never cut off.
    ui->keyTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
}

KeyboardHelpDialog::~KeyboardHelpDialog() = default;

} // namespace korvex
