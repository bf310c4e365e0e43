// The password dialog as a user meets it: the form, a wrong answer, a right one.
#include "PasswordDialog.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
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
    // Polls every 20 ms by re-arming itself until a message box is the active modal widget. The
    // click that raises the box blocks inside the box's own event loop, so only a timer armed
    // beforehand can answer it. While the modal password dialog is itself the active modal widget,
    // the cast fails and polling goes on.
    QTimer::singleShot(20, [shown] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            *shown = box->text() == "Incorrect password!!";
            // Accepting closes the box, so the click that raised it can return to the test.
            box->accept();
            return;
        }
        answerNextMessageBox(shown); // not up yet
    });
}

QByteArray storedIndex(const char* plain) {
    // The 8 is the length given to indexStoredPassword; the test hands the same 8 to setupCheck
    // with the result.
    return indexStoredPassword(plain, 8);
}

} // namespace

TEST(PasswordDialog, FormMatchesTheLayout) {
    PasswordDialog dialog;
    EXPECT_EQ(dialog.objectName(), "PasswordDialog");
    EXPECT_EQ(dialog.windowTitle(), "Enter Password");
    EXPECT_TRUE(dialog.isModal());
    auto* edit = dialog.findChild<QLineEdit*>("lineEdit");
    auto* button = dialog.findChild<QPushButton*>("pushButton");
    auto* cancel = dialog.findChild<QPushButton*>("cancelButton");
    ASSERT_TRUE(edit && button && cancel);
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(button->text(), "OK");
    EXPECT_EQ(cancel->text(), "Cancel");
    // Nothing has been confirmed yet, so a fresh dialog reports not accepted.
    EXPECT_FALSE(dialog.isAccepted());
    // The line above the entry says what is asked, and for what.
    EXPECT_TRUE(dialog.question().contains("protected by a password"));
    dialog.setSubject("backup.smb");
    // setSubject puts the name at the start of the question; before it, the question already
    // carries the generic "protected by a password" wording.
    EXPECT_TRUE(dialog.question().startsWith("backup.smb is protected by a password"));
    EXPECT_TRUE(dialog.question().contains("Cancel leaves them closed"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Nothing overlaps and nothing is cut off.
    const QWidget* parts[] = {dialog.findChild<QLabel*>("promptLabel"), edit, button, cancel};
    for (const QWidget* part : parts) {
        ASSERT_TRUE(part);
        // Each part's geometry, in its parent's coordinates, must lie inside the dialog's
        // rectangle; the streamed name tells which part failed.
        EXPECT_TRUE(dialog.rect().contains(part->geometry())) << qPrintable(part->objectName());
        for (const QWidget* other : parts)
            if (other != part)
                EXPECT_FALSE(part->geometry().intersects(other->geometry()))
                    << qPrintable(part->objectName()) << " / " << qPrintable(other->objectName());
    }
    // Saves the rendered dialog to the temp folder so the layout can be looked at; nothing is
    // asserted about the file.
    dialog.grab().save(QDir::tempPath() + "/korvex-password-dialog.png");
}

TEST(PasswordDialog, WrongAnswerKeepsItOpenRightAnswerCloses) {
    PasswordDialog dialog;
    const QByteArray stored = storedIndex("abc");
    // In index mode the test expects "abc" to pass and "abd" to fail even with this unrelated
    // 16-byte key.
    const QByteArray unrelated(16, '\x55');
    dialog.setupCheck(reinterpret_cast<const uint8_t*>(stored.constData()), 8, kPasswordIndexMode,
                      reinterpret_cast<const uint8_t*>(unrelated.constData()));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* edit = dialog.findChild<QLineEdit*>("lineEdit");
    auto* button = dialog.findChild<QPushButton*>("pushButton");

    bool warned = false;
    // Armed before the click, because the click only returns once the warning box is dismissed.
    answerNextMessageBox(&warned);
    QTest::keyClicks(edit, "abd");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(warned);
    EXPECT_FALSE(dialog.isAccepted());
    // A wrong answer leaves the dialog open for another try.
    EXPECT_TRUE(dialog.isVisible());

    edit->clear();
    QTest::keyClicks(edit, "abc");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(dialog.isAccepted());
    EXPECT_FALSE(dialog.isVisible());
}

TEST(PasswordDialog, PromptRunsTheDialogForTheStore) {
    enum class Ending { Typed, Closed, Cancelled };
    struct Case {
        const char* typed;
        Ending ending;
        bool accepted;
    } cases[] = {{"s3cret", Ending::Typed, true},
                 {"", Ending::Closed, false},
                 {"s3cret", Ending::Cancelled, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        PasswordRequest request;
        request.stored = configStoredPassword("s3cret");
        request.mode = kPasswordConfigMode;
        request.key = QByteArray(kConfigPasswordKey);
        // Fires inside the event loop that prompt runs, before prompt returns, so the reference
        // capture of c is still valid; ASSERT_TRUE here only leaves the lambda.
        QTimer::singleShot(50, [&] {
            auto* dialog = qobject_cast<PasswordDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            if (c.ending == Ending::Closed) {
                dialog->close();
                return;
            }
            auto* edit = dialog->findChild<QLineEdit*>("lineEdit");
            QTest::keyClicks(edit, c.typed);
            if (c.ending == Ending::Cancelled) {
                // Typed but not confirmed: Cancel leaves the media closed.
                QTest::mouseClick(dialog->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
                return;
            }
            // Return ends editing, which the dialog takes as confirmation, as the first case's
            // expected true shows.
            QTest::keyClick(edit, Qt::Key_Return); // editing finished
        });
        // prompt(nullptr) yields a callable; calling it with the request runs the dialog and
        // returns whether the password was accepted. Closing the window and pressing Cancel both
        // yield false.
        EXPECT_EQ(PasswordDialog::prompt(nullptr)(request), c.accepted);
    }
}

int main(int argc, char** argv) {
    // The QApplication must exist before any widget is built, so it is created before the tests
    // run.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
