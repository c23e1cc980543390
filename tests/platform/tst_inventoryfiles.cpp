// Telling the open inventory and its journal files apart from every other file, whatever name, link or
// folder leads to them, and the text files the program writes by name, which must never reach them.
#include "InventoryLocks.h"
#include "InventoryRows.h"
#include "platform/InventoryFiles.h"
#include "platform/TextFile.h"
#include "store/Database.h"
#include "TestSupport.h"

#include <memory>
#include <QDir>
#include <QFile>
#include <QtTest>
#include <unistd.h>

using platform::InventoryFiles::Kind;

Q_DECLARE_METATYPE(Kind)

namespace {

void symlink(const QString &target, const QString &link)
{
    QVERIFY2(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0,
             qPrintable(link));
}

} // namespace

class tst_InventoryFiles : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::WorkingFolder> m_folder;
    std::shared_ptr<store::Database> m_inventory;

private slots:
    void init()
    {
        m_folder = std::make_unique<testsupport::WorkingFolder>();
        QVERIFY(testsupport::createInventory());
        // Copied before the store opens the file: a copy made by this process afterwards would drop the
        // store's locks, as the program must never do.
        QVERIFY(QDir().mkpath(QStringLiteral("elsewhere")));
        QVERIFY(QFile::copy(QStringLiteral("quorvex.dat"), QStringLiteral("elsewhere/quorvex.dat")));
        m_inventory = store::Database::open(QStringLiteral("quorvex.dat"));
        QVERIFY(m_inventory);
        // Every file and link the cases name.
        QVERIFY(QDir().mkpath(QStringLiteral("sub")));
        symlink(QStringLiteral("quorvex.dat"), QStringLiteral("link.dat"));
        symlink(QStringLiteral("link.dat"), QStringLiteral("chain.dat"));
        symlink(m_folder->path(), QStringLiteral("sub/here"));
        symlink(QStringLiteral("../quorvex.dat-wal"), QStringLiteral("sub/log"));
        symlink(QStringLiteral("quorvex.dat-journal"), QStringLiteral("not-yet"));
        QVERIFY(::link("quorvex.dat", "hard.dat") == 0);
        symlink(QStringLiteral("quorvex.dat-wal"), QStringLiteral("elsewhere/log"));
        QVERIFY(platform::writeTextFile(QStringLiteral("other.txt"), {QStringLiteral("text")}));
        QVERIFY(QFile::exists(QStringLiteral("quorvex.dat-wal")));
        const QString held = testsupport::inventoryHeld();
        QVERIFY2(held.isEmpty(), qPrintable(held));
    }
    void cleanup()
    {
        m_inventory.reset();
        m_folder.reset();
    }

    void findsTheInventoryByAnyPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Kind>("kind");
        QTest::newRow("bare name") << "quorvex.dat" << Kind::Inventory;
        QTest::newRow("dot slash") << "./quorvex.dat" << Kind::Inventory;
        QTest::newRow("through a folder and back") << "sub/../quorvex.dat" << Kind::Inventory;
        QTest::newRow("symbolic link") << "link.dat" << Kind::Inventory;
        QTest::newRow("chain of links") << "chain.dat" << Kind::Inventory;
        QTest::newRow("hard link") << "hard.dat" << Kind::Inventory;
        QTest::newRow("through a linked folder") << "sub/here/quorvex.dat" << Kind::Inventory;
        QTest::newRow("write-ahead log") << "quorvex.dat-wal" << Kind::Journal;
        QTest::newRow("shared-memory index") << "quorvex.dat-shm" << Kind::Journal;
        QTest::newRow("rollback journal, not made yet") << "quorvex.dat-journal" << Kind::Journal;
        QTest::newRow("link to the log from another folder") << "sub/log" << Kind::Journal;
        QTest::newRow("link to a journal not made yet") << "not-yet" << Kind::Journal;
        QTest::newRow("another file") << "other.txt" << Kind::None;
        QTest::newRow("a copy of the inventory") << "elsewhere/quorvex.dat" << Kind::None;
        QTest::newRow("link to the copy's log") << "elsewhere/log" << Kind::None;
        QTest::newRow("the name in capitals") << "QUORVEX.DAT" << Kind::None;
        QTest::newRow("a longer name") << "quorvex.dat.bak" << Kind::None;
        QTest::newRow("a missing file") << "missing.txt" << Kind::None;
        QTest::newRow("the folder") << "." << Kind::None;
    }
    void findsTheInventoryByAnyPath()
    {
        QFETCH(QString, path);
        QFETCH(Kind, kind);
        for (const QString &form : {path, QDir::current().absoluteFilePath(path)}) {
            const platform::InventoryFiles::Match found = platform::InventoryFiles::match(form);
            QCOMPARE(found.kind, kind);
            QCOMPARE(found.inventory, kind == Kind::None ? QString() : m_inventory->fileName());
            QCOMPARE(platform::InventoryFiles::refusal(form).isEmpty(), kind == Kind::None);
        }
        // Once the store has let the file go, it is a file like any other.
        m_inventory.reset();
        QCOMPARE(platform::InventoryFiles::match(path).kind, Kind::None);
    }

    void aTextFileNeverReachesTheInventory_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("the inventory") << "quorvex.dat";
        QTest::newRow("its write-ahead log") << "quorvex.dat-wal";
        QTest::newRow("its shared-memory index") << "quorvex.dat-shm";
        QTest::newRow("a journal not made yet") << "quorvex.dat-journal";
    }
    void aTextFileNeverReachesTheInventory()
    {
        // A log or an export written by name, where the name is a link to one of the inventory's files.
        QFETCH(QString, target);
        symlink(target, QStringLiteral("ERRLOG.LOG"));
        const qint64 size = QFileInfo::exists(target) ? QFileInfo(target).size() : -1;
        QString error;
        QVERIFY(!platform::writeTextFile(QStringLiteral("ERRLOG.LOG"), {QStringLiteral("a line")}, &error));
        QVERIFY2(error.contains(QStringLiteral("ERRLOG.LOG")) && error.contains(QStringLiteral("Nothing was "
                                                                                               "written")),
                 qPrintable(error));
        QVERIFY(QFileInfo(QStringLiteral("ERRLOG.LOG")).isSymLink());
        QCOMPARE(QFileInfo::exists(target) ? QFileInfo(target).size() : -1, size);
        QVERIFY(!QFile::exists(QStringLiteral("quorvex.dat-journal")));
        const QString held = testsupport::inventoryHeld();
        QVERIFY2(held.isEmpty(), qPrintable(held));
        QCOMPARE(testsupport::outsideSqlite(QStringLiteral("quorvex.dat"),
                                            QStringLiteral("PRAGMA integrity_check")),
                 QStringLiteral("ok"));
    }
};

QTEST_GUILESS_MAIN(tst_InventoryFiles)
#include "tst_inventoryfiles.moc"
