#include "platform/SecretBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace platform;

// Each case gets its own configuration folder, so its own key.
class tst_SecretBox : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_config = std::make_unique<QTemporaryDir>();
        QVERIFY(m_config->isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
    }

    void keyIsMadeOnFirstUseReadableByTheOwnerAlone()
    {
        QCOMPARE(SecretBox::keyPath(), m_config->path() + QStringLiteral("/quorvex/inventory.key"));
        QVERIFY(!QFile::exists(SecretBox::keyPath()));
        QString sealed, error;
        QVERIFY2(SecretBox::seal(QStringLiteral("pw"), QStringLiteral("Password"), &sealed, &error),
                 qPrintable(error));
        struct stat key
        {
        }, folder{};
        QCOMPARE(::stat(QFile::encodeName(SecretBox::keyPath()).constData(), &key), 0);
        QCOMPARE(
            ::stat(QFile::encodeName(m_config->path() + QStringLiteral("/quorvex")).constData(), &folder), 0);
        QCOMPARE(int(key.st_mode & 0777), 0600);
        QCOMPARE(int(folder.st_mode & 0777), 0700);
        QCOMPARE(int(key.st_size), 32);
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::newRow("ascii") << QStringLiteral("s3cret!");
        QTest::newRow("empty") << QString(QLatin1String(""));
        QTest::newRow("apostrophe and non-latin") << QStringLiteral("O'Brien \u00e9\u4e2d");
        QTest::newRow("looks sealed") << QStringLiteral("qvx1:AAAA");
    }
    void roundTrip()
    {
        QFETCH(QString, secret);
        QString sealed, opened;
        QVERIFY(SecretBox::seal(secret, QStringLiteral("Password"), &sealed, nullptr));
        QVERIFY(SecretBox::isSealed(sealed));
        QVERIFY(!sealed.contains(secret.isEmpty() ? QStringLiteral("\x01") : secret));
        QCOMPARE(SecretBox::open(sealed, QStringLiteral("Password"), &opened), SecretBox::Opened::Opened);
        QCOMPARE(opened, secret);
        // The same text sealed twice differs (a fresh nonce each time).
        QString again;
        QVERIFY(SecretBox::seal(secret, QStringLiteral("Password"), &again, nullptr));
        QVERIFY(again != sealed);
    }

    void plainValuesShowAsTheyAre()
    {
        QString opened;
        QCOMPARE(SecretBox::open(QStringLiteral("old plain"), QStringLiteral("Password"), &opened),
                 SecretBox::Opened::Plain);
        QCOMPARE(opened, QStringLiteral("old plain"));
        // Reading a plain value needs no key.
        QVERIFY(!QFile::exists(SecretBox::keyPath()));
    }

    void valuesThatCannotBeOpened_data()
    {
        QTest::addColumn<QString>("why");
        QTest::newRow("another key") << QStringLiteral("key");
        QTest::newRow("another column") << QStringLiteral("purpose");
        QTest::newRow("damaged") << QStringLiteral("damaged");
        QTest::newRow("not base64") << QStringLiteral("garbage");
        QTest::newRow("too short") << QStringLiteral("short");
    }
    void valuesThatCannotBeOpened()
    {
        QFETCH(QString, why);
        QString sealed;
        if (why == QLatin1String("key")) {
            QTemporaryDir other;
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(other.path()));
            QVERIFY(SecretBox::seal(QStringLiteral("pw"), QStringLiteral("Password"), &sealed, nullptr));
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
        } else {
            QVERIFY(SecretBox::seal(QStringLiteral("pw"), QStringLiteral("Password"), &sealed, nullptr));
        }
        QString purpose = QStringLiteral("Password");
        if (why == QLatin1String("purpose"))
            purpose = QStringLiteral("Password2");
        if (why == QLatin1String("damaged"))
            sealed[sealed.size() - 3] =
                sealed[sealed.size() - 3] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        if (why == QLatin1String("garbage"))
            sealed = QStringLiteral("qvx1:!!not base64!!");
        if (why == QLatin1String("short"))
            sealed = QStringLiteral("qvx1:AAAA");
        QString opened = QStringLiteral("stale");
        QCOMPARE(SecretBox::open(sealed, purpose, &opened), SecretBox::Opened::Unreadable);
        QVERIFY(opened.isEmpty());
    }

    void keyFileIsReadBackAndGuarded()
    {
        QString sealed, opened, error;
        QVERIFY(SecretBox::seal(QStringLiteral("pw"), QStringLiteral("Password"), &sealed, nullptr));
        // Another folder and back: the key is read from its file again, and still opens the value.
        QTemporaryDir other;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(other.path()));
        QCOMPARE(SecretBox::open(sealed, QStringLiteral("Password"), &opened), SecretBox::Opened::Unreadable);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
        QFile::setPermissions(SecretBox::keyPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                        QFileDevice::ReadGroup | QFileDevice::ReadOther);
        QCOMPARE(SecretBox::open(sealed, QStringLiteral("Password"), &opened), SecretBox::Opened::Opened);
        QCOMPARE(opened, QStringLiteral("pw"));
        // A key that others could read is closed to them as it is read.
        struct stat key
        {
        };
        QCOMPARE(::stat(QFile::encodeName(SecretBox::keyPath()).constData(), &key), 0);
        QCOMPARE(int(key.st_mode & 0777), 0600);

        // A key file of the wrong size is refused, with a text naming it, not used or replaced.
        QTemporaryDir broken;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(broken.path()));
        QVERIFY(QDir().mkpath(broken.path() + QStringLiteral("/quorvex")));
        QFile bad(SecretBox::keyPath());
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("short");
        bad.close();
        QVERIFY(!SecretBox::seal(QStringLiteral("pw"), QStringLiteral("Password"), &sealed, &error));
        QVERIFY2(error.contains(SecretBox::keyPath()), qPrintable(error));
        QCOMPARE(QFileInfo(SecretBox::keyPath()).size(), 5);
    }

private:
    std::unique_ptr<QTemporaryDir> m_config;
};

QTEST_GUILESS_MAIN(tst_SecretBox)
#include "tst_secretbox.moc"
