#include "RecordForms.h"

namespace editors {

void showDomainRecordForm(QWidget *) {}
void showDeviceTypeForm(QWidget *) {}
void showDeviceDetailsForm(QWidget *) {}
void showLoginInfoForm(QWidget *, const QString &) {}

} // namespace editors
