#include <QtTest>

#include "TestSupport.h"
#include "platform/Clock.h"
#include "platform/TextFile.h"

class TestTextFile : public QObject
{
    Q_OBJECT

private slots:
    void writesSingleByteLinesWithCrLf()
    {
        testsupport::WorkingFolder folder;
        QVERIFY(platform::writeTextFile(QStringLiteral("OUT.TXT"),
                                        {QStringLiteral("caf\u00e9 \u20ac"), QString()}));
        QFile file(folder.file(QStringLiteral("OUT.TXT")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("caf\xe9 ?\r\n\r\n"));
    }

    void replacesWhatTheFileHeld()
    {
        testsupport::WorkingFolder folder;
        QVERIFY(platform::writeTextFile(QStringLiteral("LOG"), {QStringLiteral("first, a longer line")}));
        QVERIFY(platform::writeTextFile(QStringLiteral("LOG"), {QStringLiteral("second")}));
        QCOMPARE(testsupport::readLatin1(folder.file(QStringLiteral("LOG"))), QStringLiteral("second\r\n"));
    }

    void unwritableFileGivesAClearError()
    {
        QString error;
        QVERIFY(!platform::writeTextFile(QStringLiteral("/proc/no-such-folder/LOG"), {QStringLiteral("x")},
                                         &error));
        QVERIFY(error.contains(QStringLiteral("/proc/no-such-folder/LOG")));
    }

    void quotedFieldDoublesQuotes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain") << QStringLiteral("Error: x") << QStringLiteral("\"Error: x\"");
        QTest::newRow("empty") << QString() << QStringLiteral("\"\"");
        QTest::newRow("quote") << QStringLiteral("say \"hi\"") << QStringLiteral("\"say \"\"hi\"\"\"");
    }
    void quotedFieldDoublesQuotes()
    {
        QFETCH(QString, text);
        QFETCH(QString, field);
        QCOMPARE(platform::quotedField(text), field);
    }

    void suffixIsTimeThenDateWithNothingBetween()
    {
        const QDateTime when(QDate(2026, 3, 4), QTime(13, 5, 9));
        const QString suffix = platform::timeAndDateSuffix(when);
        const QLocale locale = QLocale::system();
        QVERIFY2(suffix.endsWith(locale.toString(when.date(), QLocale::ShortFormat)), qPrintable(suffix));
        QVERIFY2(suffix.contains(QStringLiteral("05")) && suffix.contains(QStringLiteral("09")),
                 qPrintable(suffix));
        QVERIFY(!suffix.contains(QLatin1Char('\n')));
    }
};

QTEST_MAIN(TestTextFile)
#include "tst_textfile.moc"
