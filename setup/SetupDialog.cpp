/*
 * Bank-media variant of the setup dialog. It supplies the bank settings layout, writes the edited
 * block through writeBankSettingsChanges together with the block as read, and changes passwords
 * with changeBankPassword.
 */
#include "SetupDialog.h"

#include "BankSettingsLayout.h"

#include "ui_SetupDialog.h"

namespace korvex::setup {

SetupDialog::SetupDialog(SetupContext context, QWidget* parent)
    : SetupDialogBase(std::move(context), parent), ui(std::make_unique<Ui::SetupDialog>()) {
    ui->setupUi(this);
    // Called here, after setupUi, because it looks controls up by name and calls the overrides,
    // which a base-class constructor would not reach.
    initialiseControls();
}

SetupDialog::~SetupDialog() = default;

const config::SettingsLayout& SetupDialog::layout() const {
    return config::bankSettingsLayout();
}

config::CardWriteResult SetupDialog::writeToCard(const std::vector<uint8_t>& edited) const {
    return config::writeBankSettingsChanges(context_.settingsFile, context_.block.data(),
                                            edited.data());
}

PasswordChange SetupDialog::changePassword(uint8_t* block, const QString& current,
                                           const QString& fresh, const QString& confirmed) {
    return changeBankPassword(block, current, fresh, confirmed);
}

} // namespace korvex::setup
