#include "platform/FtpText.h"

#include <QtTest>

using namespace platform::ftp;

class TestFtpText : public QObject
{
    Q_OBJECT

private slots:
    void addresses_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("path");
        QTest::newRow("bare name") << "files.lan" << true << "files.lan" << 21 << ""
                                   << "";
        QTest::newRow("blanks around") << "  127.0.0.1 " << true << "127.0.0.1" << 21 << ""
                                       << "";
        QTest::newRow("name and port") << "files.lan:2121" << true << "files.lan" << 2121 << ""
                                       << "";
        QTest::newRow("bracketed v6 and port") << "[::1]:2121" << true << "::1" << 2121 << ""
                                               << "";
        QTest::newRow("bracketed v6") << "[fe80::1]" << true << "fe80::1" << 21 << ""
                                      << "";
        QTest::newRow("bare v6") << "::1" << true << "::1" << 21 << ""
                                 << "";
        QTest::newRow("ftp address") << "ftp://bob:p%40ss@files.lan:990/pub" << true << "files.lan" << 990
                                     << "bob"
                                     << "/pub";
        QTest::newRow("FTP upper case") << "FTP://files.lan" << true << "files.lan" << 21 << ""
                                        << "";
        QTest::newRow("viewer address") << "127.0.0.1:2121//pub/a.txt" << true << "127.0.0.1" << 2121 << ""
                                        << "//pub/a.txt";
        QTest::newRow("empty") << "" << false << "" << 21 << ""
                               << "";
        QTest::newRow("port zero") << "host:0" << false << "host" << 21 << ""
                                   << "";
        QTest::newRow("port too big") << "host:65536" << false << "host" << 21 << ""
                                      << "";
        QTest::newRow("port not a number") << "host:ftp" << false << "host" << 21 << ""
                                           << "";
        QTest::newRow("unclosed bracket") << "[::1:21" << false << "" << 21 << ""
                                          << "";
    }
    void addresses()
    {
        QFETCH(QString, typed);
        QFETCH(bool, valid);
        const Address address = parseAddress(typed);
        QCOMPARE(address.valid, valid);
        if (!valid)
            return;
        QTEST(address.host, "host");
        QTEST(int(address.port), "port");
        QTEST(address.user, "user");
        QTEST(address.path, "path");
    }

    void passwordOfAnAddressIsUndone()
    {
        QCOMPARE(parseAddress(QStringLiteral("ftp://bob:p%40ss@files.lan")).password, QStringLiteral("p@ss"));
        QCOMPARE(remotePathOf(QStringLiteral("//pub/a.txt")), QStringLiteral("/pub/a.txt"));
        QCOMPARE(remotePathOf(QStringLiteral("/a.txt")), QStringLiteral("/a.txt"));
    }

    void replies()
    {
        ReplyReader reader;
        QVERIFY(!reader.addLine(QStringLiteral("noise before the banner")));
        std::optional<Reply> reply = reader.addLine(QStringLiteral("220 ready."));
        QVERIFY(reply);
        QCOMPARE(reply->code, 220);
        QCOMPARE(reply->text, QStringLiteral("ready."));
        QVERIFY(!reader.addLine(QStringLiteral("211-Features:")));
        QVERIFY(!reader.addLine(QStringLiteral(" MLST type*;")));
        QVERIFY(!reader.addLine(QStringLiteral("211-not the end yet")));
        reply = reader.addLine(QStringLiteral("211 End"));
        QVERIFY(reply);
        QCOMPARE(reply->code, 211);
        QCOMPARE(reply->text, QStringLiteral("Features:\r\n MLST type*;\r\n211-not the end yet\r\nEnd"));
    }

    void addressesAreShownWithoutTheirPassword_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("host and port") << "files.lan:2121"
                                       << "files.lan:2121";
        QTest::newRow("user and password") << "ftp://bob:pw@files.lan:2121"
                                           << "ftp://bob@files.lan:2121";
        QTest::newRow("path kept") << "ftp://bob:pw@files.lan/pub/a.txt"
                                   << "ftp://bob@files.lan/pub/a.txt";
        QTest::newRow("@ in the password") << "ftp://bob:p@ss@files.lan"
                                           << "ftp://bob@files.lan";
        QTest::newRow("empty password") << "ftp://bob:@files.lan"
                                        << "ftp://bob@files.lan";
        QTest::newRow("user alone") << "ftp://bob@files.lan"
                                    << "ftp://bob@files.lan";
        QTest::newRow("colon and @ in the path only") << "ftp://files.lan/a:b@c"
                                                      << "ftp://files.lan/a:b@c";
        QTest::newRow("upper-case scheme, blanks") << " FTP://u:p@h "
                                                   << " FTP://u@h ";
    }
    void addressesAreShownWithoutTheirPassword()
    {
        QFETCH(QString, typed);
        QTEST(addressWithoutPassword(typed), "shown");
    }

    void repliesLongerThanALimitAreNoticed()
    {
        ReplyReader reader;
        QVERIFY(!reader.addLine(QStringLiteral("211-Features:")));
        const QString line = QStringLiteral(" feature ").repeated(100);
        while (!reader.tooLong())
            QVERIFY(!reader.addLine(line));
        QVERIFY(reader.tooLong());

        // A long reply that ends in time is read, and the next one starts afresh.
        ReplyReader fresh;
        for (int n = 0; n < 60; ++n)
            QVERIFY(!fresh.addLine(n == 0 ? QStringLiteral("211-") : line));
        QVERIFY(!fresh.tooLong());
        QVERIFY(fresh.addLine(QStringLiteral("211 End")));
        QVERIFY(!fresh.tooLong());
    }

    void replyTexts()
    {
        QCOMPARE(pathOf257(QStringLiteral("\"/pub\" is the current directory.")), QStringLiteral("/pub"));
        QCOMPARE(pathOf257(QStringLiteral("\"/a \"\"b\"\"\" is current")), QStringLiteral("/a \"b\""));
        QVERIFY(!pathOf257(QStringLiteral("no quotes")));
        QVERIFY(!pathOf257(QStringLiteral("\"/unclosed")));
        QCOMPARE(portOf229(QStringLiteral("Entering Extended Passive Mode (|||40123|)")), quint16(40123));
        QCOMPARE(portOf229(QStringLiteral("Entering (!!!2121!)")), quint16(2121));
        QVERIFY(!portOf229(QStringLiteral("Entering (|||0|)")));
        QCOMPARE(portOf227(QStringLiteral("Entering Passive Mode (10,9,8,7,156,251).")),
                 quint16(156 * 256 + 251));
        QVERIFY(!portOf227(QStringLiteral("Entering Passive Mode (10,9,8,7,300,1).")));
    }

    void listings_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QByteArray>("listing");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("vsftpd") << "LIST"
                                << QByteArray(
                                       "drwxr-xr-x    2 0        0            4096 Dec 13 01:00 docs\r\n"
                                       "-rw-r--r--    1 0        0              12 Jan 02  2024 a.txt\r\n")
                                << QStringList{"docs/", "a.txt"};
        QTest::newRow("total line, dots, spaces in names, no group")
            << "LIST"
            << QByteArray("total 8\r\n"
                          "drwxr-xr-x 3 user 4096 Dec 13 01:00 .\r\n"
                          "drwxr-xr-x 3 user 4096 Dec 13 01:00 ..\r\n"
                          "-rw-r--r-- 1 user group 7 Dec 13 01:00 two  spaces .txt\r\n")
            << QStringList{"two  spaces .txt"};
        QTest::newRow("symbolic link names the link")
            << "LIST" << QByteArray("lrwxrwxrwx 1 u g 4 Mar  1 10:00 pub -> srv\n") << QStringList{"pub"};
        QTest::newRow("no final line break keeps the last name")
            << "LIST" << QByteArray("-rw-r--r-- 1 u g 1 Dec 13 01:00 a\r\n-rw-r--r-- 1 u g 1 Dec 13 01:00 b")
            << QStringList{"a", "b"};
        QTest::newRow("DOS") << "LIST"
                             << QByteArray("01-31-24  09:15PM       <DIR>          Program Files\r\n"
                                           "01-31-2024  09:15       1234 setup.txt\r\n"
                                           "not a listing line\r\n")
                             << QStringList{"Program Files/", "setup.txt"};
        QTest::newRow("MLSD") << "MLSD"
                              << QByteArray("type=cdir;perm=el; /pub\r\n"
                                            "type=pdir;perm=el; /\r\n"
                                            "Type=Dir;Modify=20240101000000; docs\r\n"
                                            "type=file;size=12; a b.txt\r\n"
                                            "type=OS.unix=slink:/x;size=1; link\r\n"
                                            "size=3;type=file; caf\xc3\xa9.txt\r\n")
                              << QStringList{"docs/", "a b.txt", "link",
                                             QString::fromUtf8("caf\xc3\xa9.txt")};
        QTest::newRow("NLST, Latin-1") << "NLST" << QByteArray(".\r\n..\r\na.txt\r\ncaf\xe9.txt")
                                       << QStringList{"a.txt", QString::fromLatin1("caf\xe9.txt")};
        QTest::newRow("empty") << "LIST" << QByteArray() << QStringList{};
    }
    void listings()
    {
        QFETCH(QString, form);
        QFETCH(QByteArray, listing);
        const QStringList names = form == QLatin1String("MLSD")   ? namesFromMlsd(listing)
                                  : form == QLatin1String("LIST") ? namesFromList(listing)
                                                                  : namesFromNlst(listing);
        QTEST(names, "names");
    }

    void listingLimits_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<QByteArray>("listing");
        QTest::addColumn<int>("maxEntries");
        QTest::addColumn<int>("maxBytes");
        QTest::addColumn<int>("piece"); // bytes handed in at a time; 0: all at once
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("cut");
        const int names = ListingReader::Nlst;
        const int big = 1 << 30;
        QTest::newRow("under both") << names << QByteArray("a\r\nb\r\n") << 5 << big << 0
                                    << QStringList{"a", "b"} << false;
        QTest::newRow("as many entries as the limit")
            << names << QByteArray("a\r\nb\r\n") << 2 << big << 0 << QStringList{"a", "b"} << false;
        QTest::newRow("one entry more")
            << names << QByteArray("a\r\nb\r\nc") << 2 << big << 0 << QStringList{"a", "b"} << true;
        QTest::newRow("lines that name nothing do not count")
            << int(ListingReader::List)
            << QByteArray("total 8\r\n-rw-r--r-- 1 u g 1 Dec 13 01:00 a\r\n"
                          "drwxr-xr-x 3 u g 4096 Dec 13 01:00 .\r\n-rw-r--r-- 1 u g 1 Dec 13 01:00 b\r\n")
            << 2 << big << 0 << QStringList{"a", "b"} << false;
        QTest::newRow("byte limit inside a line")
            << names << QByteArray("a\r\nbb\r\nccc\r\n") << 10 << 6 << 0 << QStringList{"a"} << true;
        QTest::newRow("byte limit, in pieces")
            << names << QByteArray("a\r\nbb\r\nccc\r\n") << 10 << 7 << 2 << QStringList{"a", "bb"} << true;
        QTest::newRow("a line too long to be a name")
            << names << QByteArray(ListingReader::MaxLine + 1, 'x') + "\r\nshort\r\n"
            << 10 << big << 4096 << QStringList{"short"} << true;
        QTest::newRow("a line as long as a line may be")
            << names << QByteArray(ListingReader::MaxLine, 'x') + "\r\n"
            << 10 << big << 1000 << QStringList{QString(ListingReader::MaxLine, QLatin1Char('x'))} << false;
        QTest::newRow("a byte at a time, no final line end")
            << int(ListingReader::Mlsd) << QByteArray("type=dir; d\r\ntype=file; f") << 10 << big << 1
            << QStringList{"d/", "f"} << false;
    }
    void listingLimits()
    {
        QFETCH(int, form);
        QFETCH(QByteArray, listing);
        QFETCH(int, maxEntries);
        QFETCH(int, maxBytes);
        QFETCH(int, piece);
        ListingReader reader(ListingReader::Form(form), maxEntries, maxBytes);
        const qsizetype step = piece > 0 ? piece : std::max<qsizetype>(listing.size(), 1);
        for (qsizetype at = 0; at < listing.size(); at += step)
            reader.add(listing.mid(at, step));
        reader.finish();
        QTEST(reader.names(), "names");
        QTEST(reader.cut(), "cut");
    }
};

QTEST_GUILESS_MAIN(TestFtpText)
#include "tst_ftptext.moc"
