#include "platform/TextFit.h"

#include <QLabel>
#include <QtTest>

// Texts are fitted where they are shown: a panel that starts hidden is fitted when it is first shown.
class TestTextFit : public QObject
{
    Q_OBJECT

private slots:
    void aHiddenPanelIsFittedWhenFirstShown()
    {
        QWidget window;
        window.resize(200, 100);
        const double full = window.font().pointSizeF();
        auto *outside = new QLabel(QStringLiteral("A caption far too wide for its room"), &window);
        outside->setGeometry(0, 0, 60, 20);
        auto *panel = new QWidget(&window);
        panel->setGeometry(0, 40, 200, 60);
        auto *inside = new QLabel(QStringLiteral("Another caption far too wide"), panel);
        inside->setGeometry(0, 0, 60, 20);
        panel->hide();

        platform::fitTextsWhenShown(panel);
        platform::fitTexts(&window);
        QVERIFY(outside->font().pointSizeF() < full);
        QCOMPARE(inside->font().pointSizeF(), full); // not measured yet

        window.show();
        QCOMPARE(inside->font().pointSizeF(), full); // still hidden
        panel->show();
        QVERIFY(inside->font().pointSizeF() < full);
        QCOMPARE(inside->font().pointSizeF(), platform::SmallestFitPoints);

        // Fitted once: a later fit of the window measures the panel like the rest.
        inside->setFont(window.font());
        platform::fitTexts(&window);
        QVERIFY(inside->font().pointSizeF() < full);
    }
};

QTEST_MAIN(TestTextFit)
#include "tst_textfit.moc"
