#pragma once

#include "probe/RemoteProbeClient.h"
#include "store/HistoryStore.h"

#include <memory>
#include <QChartView>
#include <QPointer>
#include <QWidget>
#include <vector>

class QAreaSeries;
class QButtonGroup;
class QChart;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QPushButton;
class QScatterSeries;
class QTreeWidget;
class QValueAxis;

namespace mainwindow {

// The chart of the device history: zooms with the wheel around the pointer and by a dragged range;
// says which moment the pointer is over.
class HistoryChartView final : public QChartView
{
    Q_OBJECT

public:
    explicit HistoryChartView(QChart *chart, QWidget *parent = nullptr);

signals:
    // The wheel asks for a range `factor` times as long, around the moment `at` (ms).
    void zoomAround(qint64 at, double factor);
    void pointerAt(qint64 at);

protected:
    void wheelEvent(QWheelEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
};

// A strip under the chart, aligned with its plot area: the device's state (Alive, Dying, Dead) or the
// share of lost probes per bucket.
class HistoryStrip final : public QWidget
{
    Q_OBJECT

public:
    enum class Kind
    {
        State,
        Loss
    };
    HistoryStrip(Kind kind, QChartView *view, QWidget *parent = nullptr);
    void setRange(qint64 from, qint64 to) { m_from = from, m_to = to, update(); }
    void setChanges(std::vector<store::HistoryStore::Change> changes, qint64 lastSeen);
    void setBuckets(const std::vector<store::HistoryStore::Figures> *buckets)
    {
        m_buckets = buckets, update();
    }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double xOf(qint64 t, const QRectF &plot) const;
    Kind m_kind;
    QChartView *m_view;
    qint64 m_from = 0;
    qint64 m_to = 1;
    qint64 m_lastSeen = 0;
    std::vector<store::HistoryStore::Change> m_changes;
    const std::vector<store::HistoryStore::Figures> *m_buckets = nullptr;
};

} // namespace mainwindow

// The history of one device: round trip as a median line inside its min–max band, lost probes, the state
// strip, availability and the outages of the range shown; export as CSV and PNG. The history is read
// from the history file, or, for a device that a remote probe watches, fetched from that probe without
// waiting for it.
class frmHistory final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmHistory)

public:
    // The ranges offered, in ms: 1 h, 24 h, 7 d, 30 d, 1 y.
    static const std::vector<std::pair<QString, qint64>> &Ranges();
    // Buckets per chart at most; the bucket is the next round length above range / ChartBuckets.
    static constexpr int ChartBuckets = 600;
    static qint64 bucketFor(qint64 range);

    frmHistory(const QString &historyFile, qint64 deviceId, const QString &name, const QString &address,
               QWidget *parent = nullptr);
    // The history of a device that a remote probe watches, fetched from the probe.
    frmHistory(probe::RemoteProbeClient *client, qint64 deviceId, const QString &name, const QString &address,
               QWidget *parent = nullptr);
    ~frmHistory() override;

    // Opens (or raises) the window of a device. Writes what the recorder holds first.
    static frmHistory *showFor(const QString &historyFile, qint64 deviceId, const QString &name,
                               const QString &address);
    // Opens (or raises) the window of a device that a remote probe watches.
    static frmHistory *showForRemote(probe::RemoteProbeClient *client, qint64 deviceId, const QString &name,
                                     const QString &address);

    // Opens the history of the device at an address: the first device of the inventory at that address,
    // or, for a device deleted since, the one the history saw there last. Says so when there is none.
    static frmHistory *showForAddress(const QString &historyFile, const QString &inventoryFile,
                                      const QString &address);
    // The device address a line of the monitor's result lists names, or an empty text.
    static QString addressInLine(const QString &line);

    // The clock (ms since the epoch); tests set their own. The range shown ends at now.
    static void setClockForTest(std::function<qint64()> now);
    static qint64 now();

    // Shows [from, to) and reads its figures.
    void showRange(qint64 from, qint64 to);
    // Shows the last `length` ms.
    void showLast(qint64 length);
    qint64 rangeFrom() const { return m_from; }
    qint64 rangeTo() const { return m_to; }
    qint64 bucket() const { return m_bucket; }
    const std::vector<store::HistoryStore::Figures> &buckets() const { return m_buckets; }
    // The median line as drawn (tests read it).
    const QLineSeries *medianSeries() const { return m_median; }
    // A remote probe's answer is awaited.
    bool fetching() const { return bool(m_fetch); }
    // The figures of the bucket at this moment into the hover label.
    void showFiguresAt(qint64 t);

    void cmdExportCsv_Click();
    void cmdExportPng_Click();

    // --- controls ---
    QLabel *lblDevice = nullptr;
    std::vector<QPushButton *> cmdRange;
    QPushButton *cmdExportCsv = nullptr;
    QPushButton *cmdExportPng = nullptr;
    mainwindow::HistoryChartView *chtRoundTrip = nullptr;
    mainwindow::HistoryStrip *picLoss = nullptr;
    mainwindow::HistoryStrip *picState = nullptr;
    QLabel *lblHover = nullptr;
    QLabel *lblAvailability = nullptr;
    QTreeWidget *lvwOutages = nullptr;

private:
    // What the window shows of its range.
    struct Shown
    {
        std::vector<store::HistoryStore::Figures> buckets;
        std::vector<store::HistoryStore::Change> changes;
        std::vector<store::HistoryStore::Outage> outages;
        store::HistoryStore::Figures total;
        QString problem; // instead of the availability, when there is nothing to show
    };

    frmHistory(qint64 deviceId, const QString &name, const QString &address, QWidget *parent);
    void reload();
    void fetch();
    void showHistory(Shown shown);
    void axisRangeChanged();

    qint64 m_deviceId;
    QString m_name;
    QString m_address;
    std::unique_ptr<store::HistoryStore> m_store;
    QString m_storeProblem;
    bool m_remote = false;
    QPointer<probe::RemoteProbeClient> m_client;
    QString m_probeAddress;
    QPointer<probe::RemoteHistoryReply> m_fetch;
    qint64 m_from = 0;
    qint64 m_to = 0;
    qint64 m_bucket = 0;
    bool m_settingAxis = false;
    std::vector<store::HistoryStore::Figures> m_buckets;
    QChart *m_chart = nullptr;
    QDateTimeAxis *m_axisX = nullptr;
    QValueAxis *m_axisY = nullptr;
    QLineSeries *m_median = nullptr;
    QLineSeries *m_min = nullptr;
    QLineSeries *m_max = nullptr;
    QAreaSeries *m_band = nullptr;
    QScatterSeries *m_lost = nullptr;
    QButtonGroup *m_rangeGroup = nullptr;
};
