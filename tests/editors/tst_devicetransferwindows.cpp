#include "dbtool/DbTool.h"
#include "editors/frmExport.h"
#include "editors/frmImport.h"
#include "platform/Dialogs.h"
#include "store/Recordset.h"
#include "store/Statements.h"
#include "TestSupport.h"

#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

namespace {

int deviceCount()
{
    auto rows = store::Recordset::open(QStringLiteral("quorvex.dat"), store::Statements::allDevices());
    return rows ? rows->RecordCount() : -1;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList items(QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

} // namespace

// The import and export windows, driven through their controls.
class tst_DeviceTransferWindows : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<testsupport::WorkingFolder> m_folder;

private slots:
    void init()
    {
        m_folder = std::make_unique<testsupport::WorkingFolder>();
        QString error;
        QVERIFY2(dbtool::createDemo(QStringLiteral("quorvex.dat"), false, &error), qPrintable(error));
        platform::Dialogs::resetTestHooks();
        platform::Dialogs::setNonInteractive(true);
    }
    void cleanup()
    {
        platform::Dialogs::resetTestHooks();
        m_folder.reset();
    }

    void mapsColumnsAndImports()
    {
        QByteArray csv = "Host,Address,Where,Ser#\n";
        for (int i = 1; i <= 12; ++i)
            csv += QStringLiteral("host-%1,10.9.0.%1,Room %1,S%1\n").arg(i).toUtf8();
        writeFile(QStringLiteral("new devices.csv"), csv);
        const int before = deviceCount();

        frmImport window(QStringLiteral("quorvex.dat"), 2, nullptr);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        // The type the viewer shows is chosen at first.
        QCOMPARE(window.cboType->currentText(), QStringLiteral("Servers (2)"));
        platform::Dialogs::queueText(m_folder->file(QStringLiteral("new devices.csv")));
        QTest::mouseClick(window.cmdBrowse, Qt::LeftButton);
        QCOMPARE(platform::Dialogs::shown().back().kind, platform::Dialogs::Shown::OpenFile);

        // One box per column, named by its header; the known headers are mapped already.
        QCOMPARE(window.cboColumn.size(), size_t(4));
        QStringList names, choices;
        for (QComboBox *box : window.cboColumn) {
            names << box->accessibleName();
            choices << box->currentText();
        }
        QCOMPARE(names, (QStringList{"Host:", "Address:", "Where:", "Ser#:"}));
        QCOMPARE(choices, (QStringList{"DeviceName", "DeviceIP", frmImport::LeaveOut, "DeviceSer"}));
        QCOMPARE(window.grdPreview->rowCount(), frmImport::PreviewRows);
        QCOMPARE(window.grdPreview->item(0, 2)->text(), QStringLiteral("Room 1"));
        QCOMPARE(window.lblStatus->text(),
                 QStringLiteral(
                     "new devices.csv: 4 columns (comma-separated), 12 lines below the header; the first "
                     "10 are shown. Choose where each column goes, then Import."));

        // Two columns to one field are refused before anything is read.
        window.cboColumn[2]->setCurrentText(QStringLiteral("DeviceIP"));
        QTest::mouseClick(window.cmdImport, Qt::LeftButton);
        QCOMPARE(window.lblStatus->text(),
                 QStringLiteral("Cannot import new devices.csv: the columns \"Address\" and "
                                "\"Where\" both go to DeviceIP."));
        QCOMPARE(deviceCount(), before);

        window.cboColumn[2]->setCurrentText(QStringLiteral("DeviceLocation"));
        QSignalSpy imported(&window, &frmImport::imported);
        QTest::mouseClick(window.cmdImport, Qt::LeftButton);
        QCOMPARE(window.lblStatus->text(), QStringLiteral("Imported 12 devices from new devices.csv."));
        QCOMPARE(imported.count(), 1);
        QCOMPARE(deviceCount(), before + 12);
        auto rows = store::Recordset::open(QStringLiteral("quorvex.dat"),
                                           store::Statements::deviceAtAddress(QStringLiteral("10.9.0.12")));
        QCOMPARE(rows->Fields(QStringLiteral("DeviceLocation")).toString(), QStringLiteral("Room 12"));
        QCOMPARE(rows->Fields(QStringLiteral("PubID")).toLongLong(), 2);

        // The same again: every line is a duplicate now, and the list says so line by line.
        QTest::mouseClick(window.cmdImport, Qt::LeftButton);
        QCOMPARE(window.lstRefused->count(), 12);
        QCOMPARE(window.lstRefused->item(0)->text(),
                 QStringLiteral("Line 2: 10.9.0.1 is already in the inventory (device \"host-1\")"));
        QCOMPARE(window.lblStatus->text(),
                 QStringLiteral("Refused 12 lines of new devices.csv; nothing was imported."));
        QCOMPARE(deviceCount(), before + 12);
    }

    void showsNmapHostsAndRefusals()
    {
        frmImport window(QStringLiteral("quorvex.dat"), 0, nullptr);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        QCOMPARE(window.cboType->currentText(), frmImport::FromFile);
        QVERIFY(window.loadFile(QStringLiteral(QUORVEX_FIXTURES_DIR "/nmap-ports.xml")));
        QVERIFY(window.fraColumns->isHidden());
        QCOMPARE(window.grdPreview->rowCount(), 4);
        QCOMPARE(window.grdPreview->item(0, 2)->text(), QStringLiteral("Intel Corporate"));
        QCOMPARE(window.grdPreview->item(0, 3)->text(),
                 QStringLiteral("Open ports: 22/tcp ssh, 80/tcp http"));
        const int before = deviceCount();
        QTest::mouseClick(window.cmdImport, Qt::LeftButton);
        QCOMPARE(items(window.lstRefused),
                 (QStringList{"Line 39: the host has no IPv4 address (only 2001:db8::7)",
                              "Line 45: DeviceName is 292 characters long, more than the 255 it holds"}));
        QCOMPARE(deviceCount(), before);
    }

    void refusesFilesPlainly_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("status");
        QTest::newRow("the inventory")
            << "quorvex.dat" << QByteArray() << "Cannot import quorvex.dat: it is the inventory itself.";
        QTest::newRow("other XML")
            << "page.xml" << QByteArray("<html></html>")
            << "Cannot import page.xml: it is not an nmap XML file: it is XML, but its root "
               "element is <html>, not nmap's <nmaprun>.";
        QTest::newRow("empty") << "empty.csv" << QByteArray()
                               << "Cannot import empty.csv: the file is empty.";
    }
    void refusesFilesPlainly()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, status);
        if (file != QLatin1String("quorvex.dat"))
            writeFile(file, bytes);
        frmImport window(QStringLiteral("quorvex.dat"), 0, nullptr);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        QVERIFY(!window.loadFile(file));
        QCOMPARE(window.lblStatus->text(), status);
        QVERIFY(!window.cmdImport->isEnabled());
    }

    // docs/csv-import.png, when QUORVEX_IMPORT_SHOT names the file (run under Xvfb for real fonts).
    void importWindowShot()
    {
        const QString shot = qEnvironmentVariable("QUORVEX_IMPORT_SHOT");
        if (shot.isEmpty())
            QSKIP("set QUORVEX_IMPORT_SHOT to make the picture");
        platform::Dialogs::setNonInteractive(false);
        QByteArray csv = "hostname,ip address,vendor,model,building,room,asset tag,notes\n";
        const char *vendors[] = {"Cisco", "HP", "Dell", "Brother", "Lenovo"};
        const char *models[] = {"C9200-24T", "LaserJet M507", "OptiPlex 7090", "HL-L6200DW",
                                "ThinkCentre M70q"};
        for (int i = 1; i <= 40; ++i)
            csv += QStringLiteral("branch-%1-%2,10.20.%3.%4,%5,%6,North,%7,QA-%8,\"rack %9, shelf 2\"\n")
                       .arg(QLatin1String(i % 5 == 1   ? "sw"
                                          : i % 5 == 2 ? "prn"
                                                       : "pc"))
                       .arg(i, 2, 10, QLatin1Char('0'))
                       .arg(i / 16)
                       .arg(10 + i)
                       .arg(QLatin1String(vendors[i % 5]), QLatin1String(models[i % 5]))
                       .arg(100 + i)
                       .arg(5000 + i)
                       .arg(i % 4 + 1)
                       .toUtf8();
        writeFile(QStringLiteral("branch-office.csv"), csv);
        frmImport window(QStringLiteral("quorvex.dat"), 5, nullptr);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        QVERIFY(window.loadFile(QStringLiteral("branch-office.csv")));
        window.cboColumn[4]->setCurrentText(QStringLiteral("DeviceLocation"));
        window.cboColumn[6]->setCurrentText(QStringLiteral("JackID"));
        window.resize(900, 640);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(300);
        QVERIFY(window.grab().save(shot));
    }

    void exportsAllOrOneType()
    {
        frmExport window(QStringLiteral("quorvex.dat"), 3, nullptr);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        QCOMPARE(window.cboDevices->currentText(), QStringLiteral("Printers (3)"));
        QCOMPARE(window.cboDevices->accessibleName(), QStringLiteral("Devices:"));
        platform::Dialogs::queueText(m_folder->file(QStringLiteral("printers.csv")));
        QTest::mouseClick(window.cmdExport, Qt::LeftButton);
        QCOMPARE(window.lblStatus->text(), QStringLiteral("Exported 4 devices to printers.csv."));
        QFile file(QStringLiteral("printers.csv"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().count("\r\n"), 5);

        window.cboDevices->setCurrentText(frmExport::AllDevices);
        QVERIFY(window.exportTo(QStringLiteral("all.csv")));
        QCOMPARE(window.lblStatus->text(), QStringLiteral("Exported 22 devices to all.csv."));
        // Never the inventory or its journal.
        QVERIFY(!window.exportTo(QStringLiteral("quorvex.dat-wal")));
        QCOMPARE(window.lblStatus->text(),
                 QStringLiteral("Cannot write quorvex.dat-wal: it is the inventory itself."));
        // Cancelled: nothing happens.
        platform::Dialogs::queueText({}, false);
        QTest::mouseClick(window.cmdExport, Qt::LeftButton);
        QCOMPARE(window.lblStatus->text(),
                 QStringLiteral("Cannot write quorvex.dat-wal: it is the inventory itself."));
    }
};

QTEST_MAIN(tst_DeviceTransferWindows)
#include "tst_devicetransferwindows.moc"
