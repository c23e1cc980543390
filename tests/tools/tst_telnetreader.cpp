#include "tools/TelnetReader.h"

#include <QtTest>

using tools::TelnetReader;

namespace {

using Bytes = QList<int>;
using Blocks = QList<Bytes>;

QByteArray bytes(const Bytes &values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

Bytes ascii(const char *text)
{
    Bytes out;
    for (const char *p = text; *p; ++p)
        out.append(static_cast<unsigned char>(*p));
    return out;
}

// IAC SB TERMINAL-TYPE IS "DEC-VT100" IAC SE, written out byte by byte.
const Bytes TerminalType = Bytes{255, 250, 24, 0} + ascii("DEC-VT100") + Bytes{255, 240};

// Reads the blocks one after the other with one reader; returns all text and all answers.
TelnetReader::Block readAll(const QList<QByteArray> &blocks)
{
    TelnetReader reader;
    TelnetReader::Block all;
    for (const QByteArray &block : blocks) {
        const TelnetReader::Block one = reader.read(block);
        all.text += one.text;
        all.answers += one.answers;
    }
    return all;
}

} // namespace

class TestTelnetReader : public QObject
{
    Q_OBJECT

private slots:
    void readsBlocks_data()
    {
        QTest::addColumn<Blocks>("blocks");
        QTest::addColumn<Bytes>("text");
        QTest::addColumn<QList<Bytes>>("answers");

        QTest::newRow("DO TERMINAL-TYPE then SB SEND")
            << Blocks{{255, 253, 24}, {255, 250, 24, 1, 255, 240}} << Bytes{}
            << QList<Bytes>{{255, 251, 24}, TerminalType};
        QTest::newRow("WILL ECHO") << Blocks{{255, 251, 1}} << Bytes{} << QList<Bytes>{{255, 253, 1}};
        QTest::newRow("DO 31 refused") << Blocks{{255, 253, 31}} << Bytes{} << QList<Bytes>{{255, 252, 31}};
        QTest::newRow("WILL 3 refused") << Blocks{{255, 251, 3}} << Bytes{} << QList<Bytes>{{255, 254, 3}};
        QTest::newRow("DO and WILL of the three offered options")
            << Blocks{{255, 253, 0, 255, 253, 1, 255, 251, 0, 255, 251, 24}} << Bytes{}
            << QList<Bytes>{{255, 251, 0}, {255, 251, 1}, {255, 253, 0}, {255, 253, 24}};
        QTest::newRow("WONT and DONT get nothing")
            << Blocks{{255, 252, 1, 255, 254, 24, 255, 252, 31}} << Bytes{} << QList<Bytes>{};
        QTest::newRow("IAC IAC is one 255") << Blocks{ascii("a") + Bytes{255, 255} + ascii("b")}
                                            << ascii("a") + Bytes{255} + ascii("b") << QList<Bytes>{};
        QTest::newRow("GA and NOP vanish")
            << Blocks{ascii("x") + Bytes{255, 249, 255, 241} + ascii("y")} << ascii("xy") << QList<Bytes>{};
        QTest::newRow("text around commands, answers in order")
            << Blocks{ascii("login") + Bytes{255, 253, 31} + ascii(": ") + Bytes{255, 251, 1}}
            << ascii("login: ") << QList<Bytes>{{255, 252, 31}, {255, 253, 1}};
        QTest::newRow("a repeated request is answered each time")
            << Blocks{{255, 253, 24, 255, 253, 24}, {255, 253, 24}} << Bytes{}
            << QList<Bytes>{{255, 251, 24}, {255, 251, 24}, {255, 251, 24}};
        QTest::newRow("IAC last in the block")
            << Blocks{ascii("ab") + Bytes{255}, Bytes{253, 24} + ascii("c")} << ascii("abc")
            << QList<Bytes>{{255, 251, 24}};
        QTest::newRow("option byte in the next block")
            << Blocks{{255, 251}, {3}} << Bytes{} << QList<Bytes>{{255, 254, 3}};
        QTest::newRow("escaped 255 split") << Blocks{{255}, {255}} << Bytes{255} << QList<Bytes>{};
        QTest::newRow("sub-negotiation over three blocks")
            << Blocks{{255, 250}, {24, 1, 255}, Bytes{240} + ascii("ok")} << ascii("ok")
            << QList<Bytes>{TerminalType};
        QTest::newRow("sub-negotiation body is not shown")
            << Blocks{Bytes{255, 250, 32, 0} + ascii("38400,38400") + Bytes{255, 240} + ascii("$ ")}
            << ascii("$ ") << QList<Bytes>{};
        QTest::newRow("255 inside a sub-negotiation body")
            << Blocks{{255, 250, 24, 1, 255, 255, 255, 240, 65}} << Bytes{65} << QList<Bytes>{TerminalType};
        QTest::newRow("sub-negotiation left open ends at the next command")
            << Blocks{Bytes{255, 250, 31, 0, 80, 255, 253, 1} + ascii("hi")} << ascii("hi")
            << QList<Bytes>{{255, 251, 1}};
    }

    void readsBlocks()
    {
        QFETCH(Blocks, blocks);
        QFETCH(Bytes, text);
        QFETCH(QList<Bytes>, answers);
        QList<QByteArray> input;
        for (const Bytes &block : blocks)
            input.append(bytes(block));
        const TelnetReader::Block result = readAll(input);
        QCOMPARE(result.text, bytes(text));
        QList<QByteArray> expected;
        for (const Bytes &answer : answers)
            expected.append(bytes(answer));
        QCOMPARE(result.answers, expected);
    }

    // Wherever the stream is cut into two blocks, the reader sees the same text and answers.
    void anyCutGivesTheSameResult()
    {
        const QByteArray stream =
            bytes(ascii("Welcome") + Bytes{255, 253, 24, 13, 10, 255, 255, 200, 255, 250, 24, 1, 255, 240} +
                  Bytes{255, 251, 1, 255, 249, 255, 252, 3} + ascii("login: ") +
                  Bytes{255, 250, 32, 1, 255, 255, 255, 240, 255, 254, 31, 9});
        const TelnetReader::Block whole = readAll({stream});
        QVERIFY(!whole.text.isEmpty());
        QCOMPARE(whole.answers.size(), 3);
        for (int cut = 0; cut <= stream.size(); ++cut) {
            const TelnetReader::Block parts = readAll({stream.left(cut), stream.mid(cut)});
            QVERIFY2(parts.text == whole.text, qPrintable(QStringLiteral("cut at %1").arg(cut)));
            QVERIFY2(parts.answers == whole.answers, qPrintable(QStringLiteral("cut at %1").arg(cut)));
        }
    }

    // Every byte value other than 255 is text, 128 to 254 included.
    void passesEveryOtherByte()
    {
        QByteArray all;
        for (int v = 0; v < 255; ++v)
            all.append(char(v));
        const TelnetReader::Block result = readAll({all});
        QCOMPARE(result.text, all);
        QVERIFY(result.answers.isEmpty());
    }

    void resetDropsACutCommand()
    {
        TelnetReader reader;
        QVERIFY(reader.read(bytes({255, 253})).answers.isEmpty());
        reader.reset();
        const TelnetReader::Block next = reader.read(bytes({24}) + "x");
        QCOMPARE(next.text, bytes({24}) + "x");
        QVERIFY(next.answers.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestTelnetReader)
#include "tst_telnetreader.moc"
