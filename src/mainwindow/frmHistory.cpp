#include "frmHistory.h"

#include "monitor/HistoryRecorder.h"
#include "platform/Dialogs.h"
#include "probe/RemoteProbeClient.h"
#include "store/Database.h"
#include "store/Recordset.h"
#include "store/Statements.h"

#include <algorithm>
#include <QAreaSeries>
#include <QButtonGroup>
#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFile>
#include <QHash>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScatterSeries>
#include <QTimer>
#include <QTreeWidget>
#include <QValueAxis>
#include <QVBoxLayout>
#include <QWheelEvent>

using store::HistoryStore;

namespace {

std::function<qint64()> &clockHook()
{
    static std::function<qint64()> hook;
    return hook;
}

// By device number, and for a remote probe's device by the probe's address and the number.
QHash<QString, QPointer<frmHistory>> &openWindows()
{
    static QHash<QString, QPointer<frmHistory>> windows;
    return windows;
}

const QColor AliveColour(0, 160, 0);
const QColor DyingColour(230, 150, 0);
const QColor DeadColour(200, 0, 0);
const QColor NoDataColour(210, 210, 210);

QColor colourOf(HistoryStore::State state)
{
    switch (state) {
    case HistoryStore::State::Alive:
        return AliveColour;
    case HistoryStore::State::Dying:
        return DyingColour;
    case HistoryStore::State::Dead:
        return DeadColour;
    }
    return NoDataColour;
}

QString localTime(qint64 ms)
{
    return QLocale::system().toString(QDateTime::fromMSecsSinceEpoch(ms), QLocale::ShortFormat);
}

QString duration(qint64 ms)
{
    qint64 s = ms / 1000;
    const qint64 d = s / 86400;
    s %= 86400;
    const QString hms = QStringLiteral("%1:%2:%3")
                            .arg(s / 3600, 2, 10, QLatin1Char('0'))
                            .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                            .arg(s % 60, 2, 10, QLatin1Char('0'));
    return d ? QStringLiteral("%1 d %2").arg(d).arg(hms) : hms;
}

QString figuresText(const HistoryStore::Figures &f)
{
    QString text = localTime(f.start) + QStringLiteral(" – ") + localTime(f.end) +
                   QStringLiteral(": %1 probes, %2 lost").arg(f.count).arg(f.lost);
    if (f.medianMs >= 0)
        text +=
            QStringLiteral(", min %1 ms, median %2 ms, max %3 ms").arg(f.minMs).arg(f.medianMs).arg(f.maxMs);
    return text;
}

} // namespace

namespace mainwindow {

HistoryChartView::HistoryChartView(QChart *chart, QWidget *parent) : QChartView(chart, parent)
{
    setRubberBand(QChartView::HorizontalRubberBand);
    setMouseTracking(true);
    setRenderHint(QPainter::Antialiasing);
}

void HistoryChartView::wheelEvent(QWheelEvent *event)
{
    const QPointF value = chart()->mapToValue(chart()->mapFromScene(mapToScene(event->position().toPoint())));
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0)
        emit zoomAround(qint64(value.x()), steps > 0 ? 0.8 : 1.25);
    event->accept();
}

void HistoryChartView::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF value = chart()->mapToValue(chart()->mapFromScene(mapToScene(event->position().toPoint())));
    emit pointerAt(qint64(value.x()));
    QChartView::mouseMoveEvent(event);
}

HistoryStrip::HistoryStrip(Kind kind, QChartView *view, QWidget *parent)
    : QWidget(parent), m_kind(kind), m_view(view)
{
    setMinimumHeight(14);
    setMaximumHeight(14);
}

void HistoryStrip::setChanges(std::vector<store::HistoryStore::Change> changes, qint64 lastSeen)
{
    m_changes = std::move(changes);
    m_lastSeen = lastSeen;
    update();
}

double HistoryStrip::xOf(qint64 t, const QRectF &plot) const
{
    return plot.left() + plot.width() * double(t - m_from) / double(std::max<qint64>(1, m_to - m_from));
}

void HistoryStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The strip lines up with the chart's plot area.
    const QRectF inChart = m_view->chart()->plotArea();
    const QPoint left = m_view->mapFromScene(m_view->chart()->mapToScene(inChart.topLeft()));
    const QPoint right = m_view->mapFromScene(m_view->chart()->mapToScene(inChart.topRight()));
    const int x0 = mapFromGlobal(m_view->mapToGlobal(left)).x();
    const int x1 = mapFromGlobal(m_view->mapToGlobal(right)).x();
    const QRectF plot(x0, 0, std::max(1, x1 - x0), height());
    p.fillRect(plot, NoDataColour);
    if (m_kind == Kind::State) {
        for (size_t i = 0; i < m_changes.size(); ++i) {
            const qint64 start = std::max(m_changes[i].time, m_from);
            const qint64 end = std::min(
                i + 1 < m_changes.size() ? m_changes[i + 1].time : std::max(m_lastSeen, start), m_to);
            if (end <= start && i + 1 < m_changes.size())
                continue;
            const double a = xOf(start, plot);
            const double b = std::max(xOf(end, plot), a + 1);
            p.fillRect(QRectF(a, 0, b - a, height()), colourOf(m_changes[i].state));
        }
    } else if (m_buckets) {
        for (const HistoryStore::Figures &f : *m_buckets) {
            if (f.lost == 0)
                continue;
            const double a = xOf(f.start, plot);
            const double b = std::max(xOf(f.end, plot), a + 1);
            // Darker red for a larger share of lost probes.
            const double share = double(f.lost) / double(std::max<qint64>(1, f.count));
            QColor c = DeadColour;
            c.setAlphaF(float(0.25 + 0.75 * share));
            p.fillRect(QRectF(a, 0, b - a, height()), c);
        }
    }
}

} // namespace mainwindow

const std::vector<std::pair<QString, qint64>> &frmHistory::Ranges()
{
    static const std::vector<std::pair<QString, qint64>> ranges = {
        {QStringLiteral("1 h"), HistoryStore::Hour},      {QStringLiteral("24 h"), HistoryStore::Day},
        {QStringLiteral("7 d"), 7 * HistoryStore::Day},   {QStringLiteral("30 d"), 30 * HistoryStore::Day},
        {QStringLiteral("1 y"), 365 * HistoryStore::Day},
    };
    return ranges;
}

qint64 frmHistory::bucketFor(qint64 range)
{
    constexpr qint64 s = HistoryStore::Second;
    static const qint64 steps[] = {
        s,        5 * s,        10 * s,       15 * s,        30 * s,       60 * s,
        120 * s,  300 * s,      600 * s,      900 * s,       1800 * s,     3600 * s,
        7200 * s, 3 * 3600 * s, 6 * 3600 * s, 12 * 3600 * s, 24 * 3600 * s};
    for (const qint64 step : steps)
        if (range / step <= ChartBuckets)
            return step;
    return steps[std::size(steps) - 1];
}

void frmHistory::setClockForTest(std::function<qint64()> now)
{
    clockHook() = std::move(now);
}

qint64 frmHistory::now()
{
    return clockHook() ? clockHook()() : QDateTime::currentMSecsSinceEpoch();
}

frmHistory::frmHistory(const QString &historyFile, qint64 deviceId, const QString &name,
                       const QString &address, QWidget *parent)
    : frmHistory(deviceId, name, address, parent)
{
    m_store = HistoryStore::open(historyFile, false, &m_storeProblem);
    cmdRange[1]->setChecked(true);
    showLast(HistoryStore::Day);
}

frmHistory::frmHistory(probe::RemoteProbeClient *client, qint64 deviceId, const QString &name,
                       const QString &address, QWidget *parent)
    : frmHistory(deviceId, name, address, parent)
{
    m_remote = true;
    m_client = client;
    m_probeAddress = client->shownAddress();
    setWindowTitle(windowTitle() + QStringLiteral(" (probe ") + m_probeAddress + QLatin1Char(')'));
    cmdRange[1]->setChecked(true);
    showLast(HistoryStore::Day);
}

frmHistory::frmHistory(qint64 deviceId, const QString &name, const QString &address, QWidget *parent)
    : QWidget(parent), m_deviceId(deviceId), m_name(name), m_address(address)
{
    setObjectName(QStringLiteral("frmHistory"));
    setWindowTitle(QStringLiteral("History of ") + name);
    resize(900, 640);

    auto *layout = new QVBoxLayout(this);
    lblDevice = new QLabel(this);
    lblDevice->setObjectName(QStringLiteral("lblDevice"));
    lblDevice->setTextFormat(Qt::PlainText);
    lblDevice->setText(name + QStringLiteral("  ") + address);
    QFont bold = lblDevice->font();
    bold.setBold(true);
    lblDevice->setFont(bold);

    auto *bar = new QHBoxLayout;
    bar->addWidget(lblDevice);
    bar->addStretch();
    m_rangeGroup = new QButtonGroup(this);
    for (size_t i = 0; i < Ranges().size(); ++i) {
        auto *button = new QPushButton(Ranges()[i].first, this);
        button->setObjectName(QStringLiteral("cmdRange(%1)").arg(i));
        button->setCheckable(true);
        button->setAccessibleName(QStringLiteral("Last ") + Ranges()[i].first);
        m_rangeGroup->addButton(button, int(i));
        cmdRange.push_back(button);
        bar->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, i] { showLast(Ranges()[i].second); });
    }
    cmdExportCsv = new QPushButton(QStringLiteral("Export CSV…"), this);
    cmdExportCsv->setObjectName(QStringLiteral("cmdExportCsv"));
    cmdExportPng = new QPushButton(QStringLiteral("Export PNG…"), this);
    cmdExportPng->setObjectName(QStringLiteral("cmdExportPng"));
    bar->addSpacing(12);
    bar->addWidget(cmdExportCsv);
    bar->addWidget(cmdExportPng);
    layout->addLayout(bar);
    connect(cmdExportCsv, &QPushButton::clicked, this, &frmHistory::cmdExportCsv_Click);
    connect(cmdExportPng, &QPushButton::clicked, this, &frmHistory::cmdExportPng_Click);

    m_chart = new QChart;
    m_chart->legend()->setVisible(true);
    m_chart->legend()->setAlignment(Qt::AlignTop);
    m_chart->setMargins(QMargins(4, 4, 4, 4));
    m_median = new QLineSeries;
    m_median->setName(QStringLiteral("median"));
    m_median->setPen(QPen(QColor(0, 0, 160), 1.5));
    m_min = new QLineSeries(m_chart);
    m_max = new QLineSeries(m_chart);
    m_band = new QAreaSeries(m_max, m_min);
    m_band->setName(QStringLiteral("min – max"));
    m_band->setBrush(QColor(120, 150, 230, 110));
    m_band->setPen(QPen(QColor(120, 150, 230), 0.5));
    m_lost = new QScatterSeries;
    m_lost->setName(QStringLiteral("lost"));
    m_lost->setMarkerSize(7);
    m_lost->setColor(DeadColour);
    m_lost->setBorderColor(DeadColour);
    m_chart->addSeries(m_band);
    m_chart->addSeries(m_median);
    m_chart->addSeries(m_lost);
    m_axisX = new QDateTimeAxis;
    m_axisX->setTickCount(7);
    m_axisY = new QValueAxis;
    m_axisY->setTitleText(QStringLiteral("round trip (ms)"));
    m_axisY->setLabelFormat(QStringLiteral("%d"));
    m_chart->addAxis(m_axisX, Qt::AlignBottom);
    m_chart->addAxis(m_axisY, Qt::AlignLeft);
    for (QAbstractSeries *series : std::initializer_list<QAbstractSeries *>{m_band, m_median, m_lost}) {
        series->attachAxis(m_axisX);
        series->attachAxis(m_axisY);
    }
    chtRoundTrip = new mainwindow::HistoryChartView(m_chart, this);
    chtRoundTrip->setObjectName(QStringLiteral("chtRoundTrip"));
    chtRoundTrip->setAccessibleName(QStringLiteral("Round trip"));
    layout->addWidget(chtRoundTrip, 1);

    const auto stripRow = [this, layout](const QString &caption, mainwindow::HistoryStrip *strip) {
        auto *row = new QHBoxLayout;
        auto *label = new QLabel(caption, this);
        label->setFixedWidth(60);
        row->addWidget(label);
        row->addWidget(strip, 1);
        strip->setAccessibleName(caption);
        layout->addLayout(row);
    };
    picLoss = new mainwindow::HistoryStrip(mainwindow::HistoryStrip::Kind::Loss, chtRoundTrip, this);
    picLoss->setObjectName(QStringLiteral("picLoss"));
    picState = new mainwindow::HistoryStrip(mainwindow::HistoryStrip::Kind::State, chtRoundTrip, this);
    picState->setObjectName(QStringLiteral("picState"));
    stripRow(QStringLiteral("Loss"), picLoss);
    stripRow(QStringLiteral("State"), picState);

    lblHover = new QLabel(this);
    lblHover->setObjectName(QStringLiteral("lblHover"));
    lblHover->setTextFormat(Qt::PlainText);
    lblHover->setAccessibleName(QStringLiteral("Figures under the pointer"));
    lblAvailability = new QLabel(this);
    lblAvailability->setObjectName(QStringLiteral("lblAvailability"));
    lblAvailability->setTextFormat(Qt::PlainText);
    lblAvailability->setAccessibleName(QStringLiteral("Availability"));
    layout->addWidget(lblHover);
    layout->addWidget(lblAvailability);

    auto *outagesLabel = new QLabel(QStringLiteral("Outages:"), this);
    lvwOutages = new QTreeWidget(this);
    lvwOutages->setObjectName(QStringLiteral("lvwOutages"));
    lvwOutages->setAccessibleName(QStringLiteral("Outages"));
    lvwOutages->setRootIsDecorated(false);
    lvwOutages->setHeaderLabels({QStringLiteral("Start"), QStringLiteral("End"), QStringLiteral("Duration")});
    lvwOutages->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    lvwOutages->setMaximumHeight(140);
    outagesLabel->setBuddy(lvwOutages);
    layout->addWidget(outagesLabel);
    layout->addWidget(lvwOutages);

    connect(chtRoundTrip, &mainwindow::HistoryChartView::zoomAround, this, [this](qint64 at, double factor) {
        const qint64 length =
            std::clamp(qint64(double(m_to - m_from) * factor), HistoryStore::Minute, 400 * HistoryStore::Day);
        const double share = double(at - m_from) / double(std::max<qint64>(1, m_to - m_from));
        const qint64 from = at - qint64(share * double(length));
        showRange(from, from + length);
    });
    connect(chtRoundTrip, &mainwindow::HistoryChartView::pointerAt, this, &frmHistory::showFiguresAt);
    // A dragged range (or the right button's zoom out) moves the axis: read the figures of the new range.
    connect(m_axisX, &QDateTimeAxis::rangeChanged, this, [this] {
        if (!m_settingAxis)
            QTimer::singleShot(0, this, &frmHistory::axisRangeChanged);
    });
}

frmHistory::~frmHistory() = default;

// Raises the open window (reading its range afresh) when `reuse`, or opens a new one in its place.
template <typename Make> static frmHistory *raiseOrOpen(QPointer<frmHistory> &window, bool reuse, Make make)
{
    if (reuse) {
        window->showLast(window->rangeTo() - window->rangeFrom());
        window->raise();
        window->activateWindow();
        return window;
    }
    window = make();
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return window;
}

frmHistory *frmHistory::showFor(const QString &historyFile, qint64 deviceId, const QString &name,
                                const QString &address)
{
    if (monitor::HistoryRecorder *recorder = monitor::HistoryRecorder::active())
        recorder->flush();
    QPointer<frmHistory> &window = openWindows()[QString::number(deviceId)];
    return raiseOrOpen(window, bool(window),
                       [&] { return new frmHistory(historyFile, deviceId, name, address); });
}

frmHistory *frmHistory::showForRemote(probe::RemoteProbeClient *client, qint64 deviceId, const QString &name,
                                      const QString &address)
{
    QPointer<frmHistory> &window =
        openWindows()[client->base().toString() + QLatin1Char('#') + QString::number(deviceId)];
    // A window left from a probe removed since stays as it is; the probe added again gets a new one.
    return raiseOrOpen(window, window && window->m_client == client,
                       [&] { return new frmHistory(client, deviceId, name, address); });
}

frmHistory *frmHistory::showForAddress(const QString &historyFile, const QString &inventoryFile,
                                       const QString &address)
{
    if (std::shared_ptr<store::Database> db = store::Database::open(inventoryFile)) {
        std::unique_ptr<store::Recordset> set = db->OpenRecordset(QStringLiteral("Domain1"));
        if (set && set->FindFirst(store::Statements::findDeviceIP(address)) && !set->NoMatch()) {
            return showFor(historyFile, set->Fields(QStringLiteral("DeviceID")).toLongLong(),
                           set->Fields(QStringLiteral("DeviceName")).toString(), address);
        }
    }
    if (const std::unique_ptr<HistoryStore> history = HistoryStore::open(historyFile, false)) {
        if (const std::optional<HistoryStore::Device> device = history->findDevice(address))
            return showFor(historyFile, device->id, device->name, device->address);
    }
    platform::Dialogs::notice(nullptr, QStringLiteral("Quorvex"),
                              QStringLiteral("No history is kept for a device at ") + address +
                                  QLatin1Char('.'),
                              QMessageBox::Information);
    return nullptr;
}

QString frmHistory::addressInLine(const QString &line)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(?:Success -> |Device Error -> |Server )(\\d{1,3}(?:\\.\\d{1,3}){3})\\b"));
    const QRegularExpressionMatch match = pattern.match(line);
    return match.hasMatch() ? match.captured(1) : QString();
}

void frmHistory::axisRangeChanged()
{
    const qint64 from = m_axisX->min().toMSecsSinceEpoch();
    const qint64 to = m_axisX->max().toMSecsSinceEpoch();
    if (from != m_from || to != m_to)
        showRange(from, std::max(to, from + HistoryStore::Minute));
}

void frmHistory::showLast(qint64 length)
{
    const qint64 end = now();
    for (size_t i = 0; i < Ranges().size(); ++i)
        if (Ranges()[i].second == length)
            cmdRange[i]->setChecked(true);
    showRange(end - length, end);
}

void frmHistory::showRange(qint64 from, qint64 to)
{
    m_from = from;
    m_to = to;
    m_bucket = bucketFor(to - from);
    reload();
}

void frmHistory::reload()
{
    if (m_remote) {
        fetch();
        return;
    }
    const qint64 t = now();
    Shown shown;
    if (m_store) {
        shown.buckets = m_store->buckets(m_deviceId, m_from, m_to, m_bucket, t);
        shown.changes = m_store->changes(m_deviceId, m_from, m_to);
        shown.outages = m_store->outages(m_deviceId, m_from, m_to);
        shown.total = m_store->summary(m_deviceId, m_from, m_to, t);
    } else {
        shown.problem = QStringLiteral("No history is kept for this device: ") + m_storeProblem;
    }
    showHistory(std::move(shown));
}

void frmHistory::fetch()
{
    // A newer range replaces the request still on its way.
    delete m_fetch;
    if (!m_client) {
        Shown nothing;
        nothing.problem = QStringLiteral("The history cannot be fetched: the probe %1 is no longer followed.")
                              .arg(m_probeAddress);
        showHistory(std::move(nothing));
        return;
    }
    m_fetch = m_client->fetchHistory(m_deviceId, m_from, m_to, m_bucket, this);
    lblAvailability->setText(QStringLiteral("Fetching the history from the probe %1…").arg(m_probeAddress));
    connect(m_fetch, &probe::RemoteHistoryReply::finished, this, [this, fetch = m_fetch] {
        if (fetch != m_fetch)
            return;
        m_fetch = nullptr;
        fetch->deleteLater();
        if (!fetch->problem().isEmpty()) {
            Shown failed;
            failed.problem = QStringLiteral("The history could not be fetched from the probe %1: %2.")
                                 .arg(m_probeAddress, fetch->problem());
            showHistory(std::move(failed));
            return;
        }
        const probe::RemoteHistory &history = fetch->history();
        showHistory({history.buckets, history.changes, history.outages, history.summary, {}});
    });
}

void frmHistory::showHistory(Shown shown)
{
    m_buckets = std::move(shown.buckets);
    std::vector<HistoryStore::Change> changes = std::move(shown.changes);
    const std::vector<HistoryStore::Outage> outages = std::move(shown.outages);
    const HistoryStore::Figures total = shown.total;
    qint64 lastSeen = std::min(now(), m_to);
    if (!m_buckets.empty())
        lastSeen = std::min(lastSeen, std::max(m_buckets.back().end, m_buckets.back().start));

    QList<QPointF> median, low, high, lost;
    median.reserve(qsizetype(m_buckets.size()));
    qint32 top = 1;
    for (const HistoryStore::Figures &f : m_buckets) {
        const double x = double(f.start + (f.end - f.start) / 2);
        if (f.medianMs >= 0) {
            median << QPointF(x, f.medianMs);
            low << QPointF(x, f.minMs);
            high << QPointF(x, f.maxMs);
            top = std::max(top, f.maxMs);
        }
        if (f.lost > 0)
            lost << QPointF(x, 0);
    }
    m_median->replace(median);
    m_min->replace(low);
    m_max->replace(high);
    m_lost->replace(lost);
    m_settingAxis = true;
    m_axisX->setRange(QDateTime::fromMSecsSinceEpoch(m_from), QDateTime::fromMSecsSinceEpoch(m_to));
    m_axisX->setFormat(m_to - m_from <= 2 * HistoryStore::Day ? QStringLiteral("HH:mm")
                                                              : QStringLiteral("dd.MM."));
    m_axisY->setRange(0, top * 1.1 + 1);
    m_settingAxis = false;

    picLoss->setRange(m_from, m_to);
    picLoss->setBuckets(&m_buckets);
    picState->setRange(m_from, m_to);
    picState->setChanges(std::move(changes), lastSeen);

    if (!shown.problem.isEmpty()) {
        lblAvailability->setText(shown.problem);
    } else if (total.count == 0) {
        lblAvailability->setText(QStringLiteral("No probes of this device in the range shown."));
    } else {
        lblAvailability->setText(QStringLiteral("Availability: %1 % (%2 of %3 probes answered)")
                                     .arg(QLocale::system().toString(
                                         100.0 * double(total.answered()) / double(total.count), 'f', 2))
                                     .arg(total.answered())
                                     .arg(total.count));
    }
    lblHover->clear();
    lvwOutages->clear();
    for (const HistoryStore::Outage &o : outages) {
        auto *row = new QTreeWidgetItem(lvwOutages);
        row->setText(0, localTime(o.start));
        row->setText(1, o.ongoing ? QStringLiteral("(still down)") : localTime(o.end));
        row->setText(2, duration(o.duration()));
    }
}

void frmHistory::showFiguresAt(qint64 t)
{
    const auto it =
        std::upper_bound(m_buckets.begin(), m_buckets.end(), t,
                         [](qint64 value, const HistoryStore::Figures &f) { return value < f.start; });
    if (it == m_buckets.begin() || t >= std::prev(it)->end) {
        lblHover->clear();
        return;
    }
    lblHover->setText(figuresText(*std::prev(it)));
}

void frmHistory::cmdExportCsv_Click()
{
    const QString file = platform::Dialogs::saveFile(this, QStringLiteral("Export History"),
                                                     m_name + QStringLiteral("-history.csv"),
                                                     QStringLiteral("CSV files (*.csv)"));
    if (file.isEmpty())
        return;
    QString text;
    if (m_store) {
        text = m_store->csv(m_deviceId, m_from, m_to, m_bucket, now());
    } else if (m_remote) {
        // A remote probe's history is written as the buckets shown.
        const auto time = [](qint64 ms) {
            return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
        };
        const auto number = [](qint32 ms) { return ms >= 0 ? QString::number(ms) : QString(); };
        text = QStringLiteral("start,end,count,lost,slow,min_ms,median_ms,max_ms\r\n");
        for (const HistoryStore::Figures &f : m_buckets)
            text += QStringList{time(f.start),
                                time(f.end),
                                QString::number(f.count),
                                QString::number(f.lost),
                                QString::number(f.slow),
                                number(f.minMs),
                                number(f.medianMs),
                                number(f.maxMs)}
                        .join(QLatin1Char(',')) +
                    QStringLiteral("\r\n");
    }
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0 || !out.commit())
        platform::Dialogs::message(this, QStringLiteral("Export History"),
                                   QStringLiteral("The history could not be written to ") + file +
                                       QStringLiteral(": ") + out.errorString(),
                                   QMessageBox::Warning);
}

void frmHistory::cmdExportPng_Click()
{
    const QString file = platform::Dialogs::saveFile(this, QStringLiteral("Export History"),
                                                     m_name + QStringLiteral("-history.png"),
                                                     QStringLiteral("PNG pictures (*.png)"));
    if (file.isEmpty())
        return;
    if (!grab().save(file, "PNG"))
        platform::Dialogs::message(this, QStringLiteral("Export History"),
                                   QStringLiteral("The picture could not be written to ") + file,
                                   QMessageBox::Warning);
}
