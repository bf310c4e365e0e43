// The password dialog as a user meets it: the form, a wrong answer, a right one.
#include "PasswordDialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace korvex;

namespace {

// Answers the next "Incorrect password!!" box and reports that it was shown.
void answerNextMessageBox(bool* shown) {
    QTimer::singleShot(20, [shown] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            *shown = box->text() == "Incorrect password!!";
            box->accept();
            return;
        }
        answerNextMessageBox(shown); // not up yet
    });
}

QByteArray storedIndex(const char* plain) {
    return indexStoredPassword(plain, 8);
}

} // namespace

TEST(PasswordDialog, FormMatchesTheLayout) {
    PasswordDialog dialog;
    EXPECT_EQ(dialog.objectName(), "PasswordDialog");
    EXPECT_EQ(dialog.windowTitle(), "Enter Password");
    EXPECT_EQ(dialog.size(), QSize(280, 120));
    EXPECT_EQ(dialog.minimumSize(), QSize(280, 120));
    EXPECT_EQ(dialog.maximumSize(), QSize(320, 160));
    EXPECT_TRUE(dialog.isModal());
    auto* edit = dialog.findChild<QLineEdit*>("lineEdit");
    auto* button = dialog.findChild<QPushButton*>("pushButton");
    ASSERT_TRUE(edit && button);
    EXPECT_EQ(edit->geometry(), QRect(40, 20, 200, 30));
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(button->geometry(), QRect(90, 70, 100, 30));
    EXPECT_EQ(button->text(), "OK");
    EXPECT_FALSE(dialog.isAccepted());
}

TEST(PasswordDialog, WrongAnswerKeepsItOpenRightAnswerCloses) {
    PasswordDialog dialog;
    const QByteArray stored = storedIndex("abc");
    const QByteArray unrelated(16, '\x55');
    dialog.setupCheck(reinterpret_cast<const uint8_t*>(stored.constData()), 8, kPasswordIndexMode,
                      reinterpret_cast<const uint8_t*>(unrelated.constData()));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* edit = dialog.findChild<QLineEdit*>("lineEdit");
    auto* button = dialog.findChild<QPushButton*>("pushButton");

    bool warned = false;
    answerNextMessageBox(&warned);
    QTest::keyClicks(edit, "abd");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(warned);
    EXPECT_FALSE(dialog.isAccepted());
    EXPECT_TRUE(dialog.isVisible());

    edit->clear();
    QTest::keyClicks(edit, "abc");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(dialog.isAccepted());
    EXPECT_FALSE(dialog.isVisible());
}

TEST(PasswordDialog, PromptRunsTheDialogForTheStore) {
    struct Case {
        const char* typed;
        bool closeWithoutAnswer;
        bool accepted;
    } cases[] = {{"s3cret", false, true}, {"", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        PasswordRequest request;
        request.stored = configStoredPassword("s3cret");
        request.mode = kPasswordConfigMode;
        request.key = QByteArray(kConfigPasswordKey);
        QTimer::singleShot(50, [&] {
            auto* dialog = qobject_cast<PasswordDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            if (c.closeWithoutAnswer) {
                dialog->close();
                return;
            }
            auto* edit = dialog->findChild<QLineEdit*>("lineEdit");
            QTest::keyClicks(edit, c.typed);
            QTest::keyClick(edit, Qt::Key_Return); // editing finished
        });
        EXPECT_EQ(PasswordDialog::prompt(nullptr)(request), c.accepted);
    }
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
