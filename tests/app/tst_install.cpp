#include "dbtool/DbTool.h"
#include "TestSupport.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Installs the build into a fresh prefix, as `cmake --install` does for a packager, and uses what
// landed there the way a user and the desktop would.
class tst_Install : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_prefix;

    struct Result
    {
        int exitCode = -1;
        QString output;
    };

    static Result run(const QString &program, const QStringList &arguments, const QString &folder = {},
                      const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        if (!folder.isEmpty())
            process.setWorkingDirectory(folder);
        process.start(program, arguments);
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            return {-1, QStringLiteral("%1 did not finish").arg(program)};
        }
        Result result{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                      QString::fromLocal8Bit(process.readAll())};
        return result;
    }

    static QString tool(const QString &name)
    {
        const QString path = QStandardPaths::findExecutable(name);
        if (path.isEmpty())
            qWarning("%s is missing; scripts/install-deps installs it", qPrintable(name));
        return path;
    }

    QString installed(const QString &relative) const { return m_prefix.filePath(relative); }

    QString desktopEntry() const
    {
        return installed(QStringLiteral("share/applications/org.quorvex.Quorvex.desktop"));
    }

    // The value of a key of the [Desktop Entry] group.
    QString entryValue(const QString &key) const
    {
        QFile file(desktopEntry());
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return {};
        const QString prefix = key + QLatin1Char('=');
        for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
            if (line.startsWith(prefix))
                return line.mid(prefix.size());
        return {};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_prefix.isValid());
        const Result install = run(QStringLiteral(QUORVEX_CMAKE),
                                   {QStringLiteral("--install"), QStringLiteral(QUORVEX_BUILD_DIR),
                                    QStringLiteral("--prefix"), m_prefix.path()});
        QVERIFY2(install.exitCode == 0, qPrintable(install.output));
    }

    void filesLandWhereTheDesktopLooks_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("executable");
        QTest::newRow("program") << "bin/quorvex" << true;
        QTest::newRow("inventory tool") << "bin/quorvex-db" << true;
        QTest::newRow("menu entry") << "share/applications/org.quorvex.Quorvex.desktop" << false;
        QTest::newRow("appstream") << "share/metainfo/org.quorvex.Quorvex.metainfo.xml" << false;
        QTest::newRow("manual of quorvex") << "share/man/man1/quorvex.1.gz" << false;
        QTest::newRow("manual of quorvex-db") << "share/man/man1/quorvex-db.1.gz" << false;
        QTest::newRow("probe") << "bin/quorvex-probe" << true;
        QTest::newRow("manual of quorvex-probe") << "share/man/man1/quorvex-probe.1.gz" << false;
        QTest::newRow("probe service") << "lib/systemd/system/quorvex-probe.service" << false;
    }

    void filesLandWhereTheDesktopLooks()
    {
        QFETCH(QString, path);
        QFETCH(bool, executable);
        const QFileInfo info(installed(path));
        QVERIFY2(info.isFile(), qPrintable(path));
        QCOMPARE(info.isExecutable(), executable);
    }

    void commandsExplainThemselves_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("quorvex-db --help")
            << "quorvex-db" << QStringList{QStringLiteral("--help")}
            << QStringList{QStringLiteral("init FILE"), QStringLiteral("demo FILE"),
                           QStringLiteral("check FILE"), QStringLiteral("--force")};
        QTest::newRow("quorvex-db -h") << "quorvex-db" << QStringList{QStringLiteral("-h")}
                                       << QStringList{QStringLiteral("usage: quorvex-db")};
        QTest::newRow("quorvex --help")
            << "quorvex" << QStringList{QStringLiteral("--help")}
            << QStringList{QStringLiteral("--data-folder"), QStringLiteral("quorvex-db init quorvex.dat")};
        QTest::newRow("quorvex-probe --help")
            << "quorvex-probe" << QStringList{QStringLiteral("--help")}
            << QStringList{QStringLiteral("--listen ADDRESS:PORT"), QStringLiteral("--token-file FILE")};
        QTest::newRow("quorvex-probe --version") << "quorvex-probe" << QStringList{QStringLiteral("--version")}
                                                 << QStringList{QStringLiteral("quorvex-probe 1.03")};
        QTest::newRow("quorvex --version") << "quorvex" << QStringList{QStringLiteral("--version")}
                                           << QStringList{QStringLiteral("quorvex 1.03")};
    }

    void commandsExplainThemselves()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, expected);
        // From a terminal without any display: the help must not need one.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        const Result result = run(installed(QStringLiteral("bin/") + program), arguments, {}, environment);
        QVERIFY2(result.exitCode == 0, qPrintable(result.output));
        for (const QString &text : expected)
            QVERIFY2(result.output.contains(text), qPrintable(result.output));
    }

    void installedToolMakesAnInventory()
    {
        QTemporaryDir folder;
        const Result result = run(installed(QStringLiteral("bin/quorvex-db")),
                                  {QStringLiteral("init"), QStringLiteral("quorvex.dat")}, folder.path());
        QVERIFY2(result.exitCode == 0, qPrintable(result.output));
        QVERIFY(dbtool::check(folder.filePath(QStringLiteral("quorvex.dat"))).isEmpty());
    }

    void menuEntryIsValidAndStartsTheInstalledProgram()
    {
        const QString validate = tool(QStringLiteral("desktop-file-validate"));
        QVERIFY(!validate.isEmpty());
        const Result result = run(validate, {desktopEntry()});
        QVERIFY2(result.exitCode == 0 && result.output.trimmed().isEmpty(), qPrintable(result.output));

        const QStringList categories = entryValue(QStringLiteral("Categories")).split(QLatin1Char(';'));
        QVERIFY(categories.contains(QStringLiteral("Network")));
        QVERIFY(categories.contains(QStringLiteral("Monitor")));
        // The menu starts the installed program by name from PATH, in the user's data folder.
        const QStringList exec = entryValue(QStringLiteral("Exec")).split(QLatin1Char(' '));
        QCOMPARE(exec, (QStringList{QStringLiteral("quorvex"), QStringLiteral("--data-folder")}));
        QVERIFY(QFileInfo(installed(QStringLiteral("bin/") + exec.first())).isExecutable());
    }

    void iconNamedByTheEntryIsInstalledAtEverySize()
    {
        const QString icon = entryValue(QStringLiteral("Icon"));
        QVERIFY(!icon.isEmpty());
        for (const int size : {16, 22, 32, 48, 64, 128, 256}) {
            const QString path =
                installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(icon));
            const QImage image(path);
            QVERIFY2(!image.isNull(), qPrintable(path));
            QCOMPARE(image.size(), QSize(size, size));
        }
    }

    void appstreamMetadataValidates()
    {
        const QString appstream = tool(QStringLiteral("appstreamcli"));
        QVERIFY(!appstream.isEmpty());
        const Result result =
            run(appstream, {QStringLiteral("validate"), QStringLiteral("--no-net"),
                            installed(QStringLiteral("share/metainfo/org.quorvex.Quorvex.metainfo.xml"))});
        QVERIFY2(result.exitCode == 0, qPrintable(result.output));
    }
};

QTEST_GUILESS_MAIN(tst_Install)
#include "tst_install.moc"
