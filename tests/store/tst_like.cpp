#include "store/Like.h"

#include <QtTest>
#include <sqlite3.h>

// The inventory's pattern match, as typed into the search boxes.
class tst_Like : public QObject
{
    Q_OBJECT

private slots:
    void match_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("matches");

        auto row = [](const char *tag, const char *pattern, const char *value, bool matches) {
            QTest::newRow(tag) << QString::fromUtf8(pattern) << QString::fromUtf8(value) << matches;
        };
        row("star matches everything", "*", "core-router-1", true);
        row("star matches empty", "*", "", true);
        row("prefix", "core*", "core-router-1", true);
        row("prefix mismatch", "core*", "edge-router", false);
        row("suffix", "*-1", "core-router-1", true);
        row("infix", "*router*", "core-router-1", true);
        row("exact", "mail-server", "mail-server", true);
        row("exact is whole value", "mail", "mail-server", false);
        row("case ignored", "MAIL-*", "mail-server", true);
        row("case ignored beyond ascii", "ÄRGER*", "ärger-pc", true);
        row("question one char", "pc-?", "pc-1", true);
        row("question not zero chars", "pc-?", "pc-", false);
        row("question not two chars", "pc-?", "pc-12", false);
        row("hash digit", "pc-#", "pc-7", true);
        row("hash rejects letter", "pc-#", "pc-x", false);
        row("set", "[abc]x", "bx", true);
        row("set miss", "[abc]x", "dx", false);
        row("range", "[a-c]*", "core", true);
        row("range miss", "[a-c]*", "edge", false);
        row("range case ignored", "[A-C]*", "core", true);
        row("negated set", "[!a-c]*", "edge", true);
        row("negated set miss", "[!a-c]*", "core", false);
        row("bracket star is literal", "a[*]b", "a*b", true);
        row("bracket star not wildcard", "a[*]b", "axb", false);
        row("percent literal", "100%", "100%", true);
        row("percent not wildcard", "100%", "1000", false);
        row("underscore literal", "a_b", "a_b", true);
        row("underscore not wildcard", "a_b", "axb", false);
        row("apostrophe", "O'Brien*", "O'Brien-router", true);
        row("apostrophe domain", "Zolb's*", "Zolb's Network", true);
        row("unclosed bracket literal", "a[b", "a[b", true);
        row("backtracking", "*a*b*c", "xaxbxbxc", true);
        row("backtracking fails", "*a*b*c", "xaxbxbx", false);
        row("dots literal", "127.0.0.1", "127.0.0.1", true);
        row("dots not wildcard", "127.0.0.1", "127x0x0x1", false);
    }

    void match()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, value);
        QFETCH(bool, matches);
        QCOMPARE(store::likeMatch(pattern, value), matches);
    }

    // The registered function is what `column LIKE ?` runs; Null matches no pattern, not even "*".
    void registeredOnConnection()
    {
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(":memory:", &db), SQLITE_OK);
        QVERIFY(store::registerLike(db));
        auto count = [db](const char *sql) {
            sqlite3_stmt *s = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK)
                return -1;
            int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
            sqlite3_finalize(s);
            return n;
        };
        sqlite3_exec(db,
                     "CREATE TABLE t (name TEXT); INSERT INTO t VALUES ('alpha'), ('Beta'), (NULL), ('50%'), "
                     "('a_c')",
                     nullptr, nullptr, nullptr);
        QCOMPARE(count("SELECT count(*) FROM t WHERE name LIKE '*'"), 4);
        QCOMPARE(count("SELECT count(*) FROM t WHERE name LIKE 'b*'"), 1);
        QCOMPARE(count("SELECT count(*) FROM t WHERE name LIKE '%'"), 0);
        QCOMPARE(count("SELECT count(*) FROM t WHERE name LIKE '*%'"), 1);
        QCOMPARE(count("SELECT count(*) FROM t WHERE name LIKE 'a_c'"), 1);
        QCOMPARE(count("SELECT count(*) FROM t WHERE name LIKE NULL"), 0);
        sqlite3_close(db);
    }
};

QTEST_APPLESS_MAIN(tst_Like)
#include "tst_like.moc"
