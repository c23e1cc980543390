#pragma once

#include <QStringList>

class QTextStream;

namespace dbtool {

// quorvex-db import FILE --csv CSVFILE [--type NAME] [--map COLUMN=FIELD ...]
// quorvex-db import FILE --nmap XMLFILE [--type NAME]
// Refused lines go to `err`, one per line; 0 when everything was imported, 1 when anything was refused
// (then nothing is) or the import failed, 2 for wrong usage.
int importDevices(const QStringList &arguments, QTextStream &out, QTextStream &err);

// quorvex-db export FILE --csv OUT [--type NAME] [--force]
int exportDevices(const QStringList &arguments, QTextStream &out, QTextStream &err);

} // namespace dbtool
