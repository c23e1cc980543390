#pragma once

#include <QString>

class QWidget;

namespace tools {

// Prints an image of a window on the default printer, scaled to fit the page. False when there is
// no printer or the printer refuses the job.
bool printWindowImage(QWidget *window);

// Test hook: print into this PDF file instead of the default printer; an empty name undoes it.
void setPrintFileForTesting(const QString &pdfFile);

} // namespace tools
