// The setup dialog of bank media: the recorder settings of the index file's 431-byte
// settings block and the viewer's own settings.
#pragma once

#include "SetupDialogBase.h"

#include <memory>

namespace Ui {
class SetupDialog;
}

namespace korvex::setup {

class SetupDialog : public SetupDialogBase {
    Q_OBJECT

public:
    explicit SetupDialog(SetupContext context, QWidget* parent = nullptr);
    ~SetupDialog() override;

protected:
    const config::SettingsLayout& layout() const override;
    config::CardWriteResult writeToCard(const std::vector<uint8_t>& edited) const override;
    PasswordChange changePassword(uint8_t* block, const QString& current, const QString& fresh,
                                  const QString& confirmed) override;
    int passwordMaxLength() const override { return kBankPasswordMax; }
    bool informationOnCard() const override { return true; }

private:
    std::unique_ptr<Ui::SetupDialog> ui;
};

} // namespace korvex::setup
