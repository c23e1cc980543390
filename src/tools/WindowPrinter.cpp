#include "WindowPrinter.h"

#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QPrinterInfo>
#include <QWidget>

namespace tools {

namespace {
QString &printFile()
{
    static QString file;
    return file;
}
} // namespace

void setPrintFileForTesting(const QString &pdfFile)
{
    printFile() = pdfFile;
}

bool printWindowImage(QWidget *window)
{
    const QPixmap image = window->grab();
    QPrinter printer(QPrinter::HighResolution);
    if (!printFile().isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printFile());
    } else {
        const QPrinterInfo defaultPrinter = QPrinterInfo::defaultPrinter();
        if (defaultPrinter.isNull())
            return false;
        printer.setPrinterName(defaultPrinter.printerName());
    }
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const QRect page = painter.viewport();
    // The window's own size on paper, made smaller only when it would not fit the page.
    const qreal scale = qreal(printer.resolution()) / window->logicalDpiX() / image.devicePixelRatio();
    QSize size = (QSizeF(image.size()) * scale).toSize();
    if (size.width() > page.width() || size.height() > page.height())
        size.scale(page.size(), Qt::KeepAspectRatio);
    painter.drawPixmap(QRect(page.topLeft(), size), image);
    return painter.end();
}

} // namespace tools
