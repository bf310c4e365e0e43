/*
 * Tests the removable-volume listing and the format dialog against a small sysfs block tree, a
 * mountinfo file and a label folder written under a temporary directory. VolumeSources points
 * removableVolumes at those three paths. It also supplies a space function that answers fixed
 * sizes and notes each mount point it is asked about. The dialog tests show FormatDialog over the
 * same sources and check its rows, its disabled format button, and the reload and close buttons.
 * The file has its own main so the dialogs use the viewer's dark style.
 */
#include "FormatDialog.h"
#include "RemovableVolumes.h"

#include "DarkStyle.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace korvex::tools;

namespace {

// Creates any missing parent folders first. A failed open returns only from this helper, but the
// failure is still recorded for the test.
void write(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// A computer with a fixed disk (sda, mounted at /), an SD card reader holding a card with one
// partition (mmcblk0p1, labelled, mounted under a name with a blank) and a USB stick whose
// partition is mounted twice.
class VolumeTree : public ::testing::Test {
protected:
    void SetUp() override {
        // Each disk folder has a removable flag and a major:minor dev file. A partition folder is
        // marked by a partition file and carries its own dev, which is matched against mountinfo's
        // third field.
        const QString sys = tmp.path() + "/sys/block";
        write(sys + "/sda/removable", "0\n");
        write(sys + "/sda/dev", "8:0\n");
        write(sys + "/sda/sda1/partition", "1\n");
        write(sys + "/sda/sda1/dev", "8:1\n");
        write(sys + "/mmcblk0/removable", "1\n");
        write(sys + "/mmcblk0/dev", "179:0\n");
        write(sys + "/mmcblk0/mmcblk0p1/partition", "1\n");
        write(sys + "/mmcblk0/mmcblk0p1/dev", "179:1\n");
        write(sys + "/sdb/removable", "1\n");
        write(sys + "/sdb/dev", "8:16\n");
        write(sys + "/sdb/sdb1/partition", "1\n");
        write(sys + "/sdb/sdb1/dev", "8:17\n");
        // The queue folder has no partition file, so it must not be listed as a partition of sdb.
        write(sys + "/sdb/queue/rotational", "0\n"); // a folder that is no partition
        // Fields are mount id, parent, major:minor, root, mount point and options, then after " -
        // " the type and source. \040 is mountinfo's octal escape for a blank. sda1 is mounted but
        // its disk is not removable. sdb1 (8:17) appears twice, so it gives two rows. /proc's 0:21
        // matches no disk.
        write(tmp.path() + "/mountinfo",
              "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
              "23 22 0:21 / /proc rw - proc proc rw\n"
              "40 22 179:1 / /media/user/DRIVE\\040CARD rw,nosuid shared:2 - vfat "
              "/dev/mmcblk0p1 rw\n"
              "41 22 8:17 / /media/user/STICK rw - exfat /dev/sdb1 rw\n"
              "42 22 8:17 / /mnt/stick rw - exfat /dev/sdb1 rw\n");
        QDir().mkpath(tmp.path() + "/by-label");
        // The link name uses the \x20 escape for a blank, and the partition's listed name is read
        // back from it as "DRIVE CARD". sdb1 has no link, so its device name is used instead.
        QFile::link("../../mmcblk0p1", tmp.path() + "/by-label/DRIVE\\x20CARD");
        sources.sysBlock = sys;
        sources.mountInfo = tmp.path() + "/mountinfo";
        sources.labels = tmp.path() + "/by-label";
        // Every mount gets 31914983424 bytes total and 1000000000 free. In decimal gigabytes that
        // is 31.91 capacity, 1.00 free and 30.91 used.
        sources.space = [this](const QString& mount) -> std::optional<VolumeSpace> {
            asked << mount;
            return VolumeSpace{31914983424LL, 1000000000LL};
        };
    }
    QTemporaryDir tmp;
    VolumeSources sources;
    QStringList asked;
};

} // namespace

// Rows follow disk order. The card comes first, then one row per mount of sdb1.
TEST_F(VolumeTree, RemovableVolumesAreTheMountedPartitionsOfRemovableDisks) {
    const auto volumes = removableVolumes(sources);
    ASSERT_EQ(3u, volumes.size());
    EXPECT_EQ("DRIVE CARD", volumes[0].name);
    EXPECT_EQ("/dev/mmcblk0p1", volumes[0].device);
    EXPECT_EQ("/media/user/DRIVE CARD", volumes[0].mountPoint);
    EXPECT_EQ("sdb1", volumes[1].name); // no label
    EXPECT_EQ("/media/user/STICK", volumes[1].mountPoint);
    EXPECT_EQ("/mnt/stick", volumes[2].mountPoint);
    EXPECT_FALSE(asked.contains("/")); // the fixed disk is never looked at
}

TEST_F(VolumeTree, NoRemovableDiskGivesNoRows) {
    // Clearing both removable flags leaves only fixed disks. The function then returns nothing and
    // the dialog's table has no rows.
    write(tmp.path() + "/sys/block/mmcblk0/removable", "0\n");
    write(tmp.path() + "/sys/block/sdb/removable", "0\n");
    EXPECT_TRUE(removableVolumes(sources).empty());
    FormatDialog dialog(nullptr, sources);
    dialog.show();
    EXPECT_EQ(0, dialog.findChild<QTableWidget*>("tableWidget")->rowCount());
}

TEST_F(VolumeTree, DialogListsTheCardAndNeverFormats) {
    FormatDialog dialog(nullptr, sources);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ("Format", dialog.windowTitle());
    auto* table = dialog.findChild<QTableWidget*>("tableWidget");
    ASSERT_EQ(3, table->rowCount());
    const QStringList headers = {"Name",     "Mount Point", "Type",
                                 "Capacity", "Free Space",  "Used Space"};
    const QStringList row0 = {
        "DRIVE CARD", "/media/user/DRIVE CARD", "Removable", "31.91 GB", "1.00 GB", "30.91 GB"};
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(headers[c], table->horizontalHeaderItem(c)->text());
        EXPECT_EQ(row0[c], table->item(0, c)->text()) << c;
    }
    // Checked on the capacity column: size cells are centred both ways.
    EXPECT_EQ(int(Qt::AlignHCenter | Qt::AlignVCenter), table->item(0, 3)->textAlignment());

    auto* format = dialog.findChild<QPushButton*>("formatBtn");
    // Formatting stays disabled. Its tooltip points to other tools, and a click neither closes the
    // dialog nor does anything else seen here.
    EXPECT_FALSE(format->isEnabled());
    EXPECT_TRUE(format->toolTip().contains("recorder"));
    EXPECT_TRUE(format->toolTip().contains("disk tool"));
    QTest::mouseClick(format, Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());

    // Reload follows a card taken out.
    write(tmp.path() + "/mountinfo", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
    QTest::mouseClick(dialog.findChild<QPushButton*>("reloadBtn"), Qt::LeftButton);
    EXPECT_EQ(0, table->rowCount());
    QTest::mouseClick(dialog.findChild<QPushButton*>("closeBtn"), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(VolumeTree, Screenshot) {
    // Runs only when the environment names a folder to save the picture in, and is skipped
    // otherwise.
    const QString dir = QString::fromLocal8Bit(qgetenv("KORVEX_SCREENSHOT_DIR"));
    if (dir.isEmpty())
        GTEST_SKIP() << "KORVEX_SCREENSHOT_DIR not set";
    FormatDialog dialog(nullptr, sources);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_TRUE(dialog.grab().save(dir + "/format-dialog.png"));
}

TEST(GigabytesText, TwoDecimalsOfDecimalGigabytes) {
    // Bytes are divided by 10^9 and shown with two decimals: 31914983424 gives 31.91.
    EXPECT_EQ("31.91 GB", gigabytesText(31914983424LL));
    EXPECT_EQ("1.00 GB", gigabytesText(1000000000LL));
    EXPECT_EQ("0.00 GB", gigabytesText(0));
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The dialogs are seen and driven in the look the viewer gives them.
    QApplication::setStyle(new korvex::DarkStyle);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
