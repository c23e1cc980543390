#pragma once

#include <initializer_list>
#include <QByteArray>
#include <QString>
#include <utility>

namespace probe {

class DeviceBoard;

// A label value as the Prometheus text format wants it: backslash, double quote and line feed escaped.
QByteArray escapeLabelValue(const QString &value);
// `name="value",…` for the given labels, values escaped.
QByteArray labelSet(std::initializer_list<std::pair<const char *, QString>> labels);

// The board in the Prometheus text exposition format (version 0.0.4).
QByteArray metricsText(const DeviceBoard &board);
inline constexpr char MetricsContentType[] = "text/plain; version=0.0.4; charset=utf-8";

// The board as the JSON of /api/v1/status.
QByteArray statusJson(const DeviceBoard &board);

} // namespace probe
