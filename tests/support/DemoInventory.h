#pragma once

#include <QString>

namespace testsupport {

// Puts a fresh copy of the demo inventory (`quorvex-db demo`) into `folder` under `fileName`. The demo is
// made once per test program and copied after that, so that each test case starts from the same rows.
bool copyDemoInventory(const QString &folder, const QString &fileName = QStringLiteral("quorvex.dat"));

} // namespace testsupport
