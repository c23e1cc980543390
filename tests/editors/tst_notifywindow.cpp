#include "dbtool/DbTool.h"
#include "editors/frmNotify.h"
#include "FtpServers.h"
#include "monitor/NotifyChannels.h"
#include "NotifyServers.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QtTest>

// The Notifications window: editing channels through its boxes, Send test against a real server, and
// secrets that are never shown again.
class TestNotifyWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::WorkingFolder> m_folder;
    std::unique_ptr<QTemporaryDir> m_config;

private slots:
    void init()
    {
        m_config = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
        m_folder = std::make_unique<testsupport::WorkingFolder>();
        QVERIFY(dbtool::createEmpty(QStringLiteral("quorvex.dat"), false));
    }
    void cleanup() { m_folder.reset(); }

    void savesAndTestsAWebhook()
    {
        testsupport::HttpServer http;
        QString error;
        QVERIFY2(http.start(&error), qPrintable(error));
        frmNotify *w = editors::showNotificationsWindow();
        QVERIFY(w);
        QCOMPARE(editors::showNotificationsWindow(), w); // one at a time
        QCOMPARE(w->lstChannels->count(), 0);

        QTest::keyClicks(w->txtName, QStringLiteral("chat"));
        w->cboKind->setCurrentIndex(1);
        QCOMPARE(w->pages->currentWidget()->objectName(), QStringLiteral("pageWebhook"));
        QTest::keyClicks(w->txtUrl, http.url());
        w->txtHeaders->setPlainText(QStringLiteral("Authorization: Bearer s3cret-token"));
        w->cboPreset->setCurrentIndex(2);
        emit w->cboPreset->activated(2);
        QCOMPARE(w->txtBody->toPlainText(), QStringLiteral("{\"text\": \"{text}\"}"));
        w->chkEvent[2]->setChecked(true); // unreachable
        w->cmdSave->click();
        QCOMPARE(w->lblAnswer->text(), QStringLiteral("Saved the channel \"chat\"."));
        QCOMPARE(w->lstChannels->count(), 1);
        // The saved headers are not shown again.
        QVERIFY(w->txtHeaders->toPlainText().isEmpty());
        QVERIFY(!w->txtHeaders->placeholderText().contains(QLatin1String("s3cret")));

        auto store = monitor::ChannelStore::open(QStringLiteral("quorvex.dat"));
        const auto saved = store->channelNamed(QStringLiteral("chat"));
        QVERIFY(saved);
        QCOMPARE(saved->headers, QStringLiteral("Authorization: Bearer s3cret-token"));
        QCOMPARE(monitor::notifyKindWords(saved->events), QStringLiteral("down,up,unreachable"));

        w->cmdTest->click();
        QTRY_VERIFY_WITH_TIMEOUT(w->lblAnswer->text().startsWith(QLatin1String("The server accepted")),
                                 20000);
        QCOMPARE(w->lblAnswer->accessibleName(), w->lblAnswer->text());
        QCOMPARE(w->lblAnswer->textFormat(), Qt::PlainText);
        const auto requests = http.requests();
        QCOMPARE(requests.size(), 1);
        // The kept header went along although the box is empty.
        QCOMPARE(requests[0]
                     .value(QLatin1String("headers"))
                     .toObject()
                     .value(QLatin1String("Authorization"))
                     .toString(),
                 QStringLiteral("Bearer s3cret-token"));
        QVERIFY(requests[0].value(QLatin1String("body")).toString().contains(QLatin1String("test message")));

        w->cmdDelete->click();
        QCOMPARE(w->lstChannels->count(), 0);
        QVERIFY(store->channels().isEmpty());
        QPointer<frmNotify> closed(w);
        w->close();
        QTRY_VERIFY(!closed); // a closed window is gone; the next opening starts afresh
    }

    void passwordIsNeverShownAndProblemsAreTold()
    {
        frmNotify *w = editors::showNotificationsWindow();
        QTest::keyClicks(w->txtName, QStringLiteral("admins"));
        QTest::keyClicks(w->txtServer, QStringLiteral("127.0.0.1"));
        w->cboSecurity->setCurrentIndex(0);
        QTest::keyClicks(w->txtLogin, QStringLiteral("alice"));
        QTest::keyClicks(w->txtPassword, QStringLiteral("pa55word"));
        QCOMPARE(w->txtPassword->echoMode(), QLineEdit::Password);
        QTest::keyClicks(w->txtSender, QStringLiteral("monitor@example.com"));
        QTest::keyClicks(w->txtRecipients, QStringLiteral("dana@example.com, luis@example.com"));
        w->cmdSave->click();
        // A login over a plain connection is refused, and the window says why.
        QVERIFY2(w->lblAnswer->text().contains(QLatin1String("encrypted connection")),
                 qPrintable(w->lblAnswer->text()));
        w->cboSecurity->setCurrentIndex(1);
        w->cmdSave->click();
        QCOMPARE(w->lblAnswer->text(), QStringLiteral("Saved the channel \"admins\"."));
        QVERIFY(w->txtPassword->text().isEmpty());
        QVERIFY(!w->txtPassword->placeholderText().isEmpty());

        // Another edit keeps the password that was not typed again.
        w->txtRecipients->setText(QStringLiteral("ops@example.com"));
        w->cmdSave->click();
        auto store = monitor::ChannelStore::open(QStringLiteral("quorvex.dat"));
        const auto saved = store->channelNamed(QStringLiteral("admins"));
        QCOMPARE(saved->password, QStringLiteral("pa55word"));
        QCOMPARE(saved->recipients, QStringList{QStringLiteral("ops@example.com")});

        // Every box is named for assistive technology.
        for (QWidget *box : w->findChildren<QWidget *>()) {
            if ((qobject_cast<QLineEdit *>(box) || qobject_cast<QComboBox *>(box) ||
                 qobject_cast<QCheckBox *>(box) || qobject_cast<QPlainTextEdit *>(box) ||
                 qobject_cast<QSpinBox *>(box)) &&
                !box->objectName().isEmpty() && !qobject_cast<QSpinBox *>(box->parentWidget()))
                QVERIFY2(!box->accessibleName().isEmpty(), qPrintable(box->objectName()));
        }
        w->close();
    }
};

QTEST_MAIN(TestNotifyWindow)
#include "tst_notifywindow.moc"
