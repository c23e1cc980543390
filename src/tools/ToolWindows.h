#pragma once

class QWidget;

// The network tool windows open through these calls. Each shows its window modeless; a window that
// is already open comes to the front.
namespace tools {

void showPortScanner(QWidget *parent);
void showTelnet(QWidget *parent);
void showFtp(QWidget *parent);
void showDiscover(QWidget *parent);

} // namespace tools
