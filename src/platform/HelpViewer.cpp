#include "HelpViewer.h"

#include "InventoryFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScrollBar>
#include <QTextBrowser>
#include <QUrl>

namespace platform::HelpViewer {

namespace {
QPointer<QTextBrowser> &openWindow()
{
    static QPointer<QTextBrowser> browser;
    return browser;
}
} // namespace

QString resolve(const QString &fileName)
{
    const QFileInfo local(QDir::current(), fileName);
    // A help file in the working folder that is a link to the open inventory is passed over: reading it
    // would drop the inventory's locks. The built-in help stands in for it.
    if (local.isFile() && !InventoryFiles::match(local.absoluteFilePath()))
        return QUrl::fromLocalFile(local.absoluteFilePath()).toString();
    const QString builtIn = QStringLiteral(":/help/") + fileName;
    if (QFile::exists(builtIn))
        return QStringLiteral("qrc") + builtIn;
    return {};
}

void showContents(const QString &fileName)
{
    QPointer<QTextBrowser> &browser = openWindow();
    if (!browser) {
        browser = new QTextBrowser;
        browser->setObjectName(QStringLiteral("HelpViewer"));
        browser->setAttribute(Qt::WA_DeleteOnClose);
        browser->setAccessibleName(QStringLiteral("Help"));
        browser->setOpenExternalLinks(true);
        browser->resize(720, 600);
    }
    const QString where = resolve(fileName);
    if (where.isEmpty()) {
        // The help viewer itself reports a missing file; the caller never looks.
        browser->setWindowTitle(QStringLiteral("Help"));
        browser->setHtml(
            QStringLiteral("<p>The help file <b>%1</b> cannot be found.</p>").arg(fileName.toHtmlEscaped()));
    } else {
        // The contents page is the top of the file: leave any topic shown before and go back up.
        const QUrl url(where);
        if (browser->source() != url)
            browser->setSource(url, QTextDocument::HtmlResource);
        else
            browser->reload();
        browser->verticalScrollBar()->setValue(0);
        browser->setWindowTitle(browser->documentTitle().isEmpty() ? QStringLiteral("Help")
                                                                   : browser->documentTitle());
    }
    browser->show();
    browser->raise();
    browser->activateWindow();
}

QTextBrowser *window()
{
    return openWindow().data();
}

} // namespace platform::HelpViewer
