#include "ViewerWidgets.h"

#include "platform/Pictures.h"

#include <QEvent>
#include <QHash>
#include <QHBoxLayout>

namespace mainwindow {

namespace ImageLists {

namespace {

const QStringList &smallList()
{
    static const QStringList keys = {
        QStringLiteral("closed"), QStringLiteral("walljack"), QStringLiteral("handshk"),
        QStringLiteral("pc"),     QStringLiteral("phone"),    QStringLiteral("cylinder"),
        QStringLiteral("leaf"),   QStringLiteral("old"),      QStringLiteral("smlBook"),
        QStringLiteral("open"),   QStringLiteral("lt"),
    };
    return keys;
}

QString largeFile(const QString &key)
{
    // The large "pc" shares its key with the small one, so its file carries a suffix.
    return key == QLatin1String("pc") ? QStringLiteral("pc-large") : key;
}

} // namespace

QPixmap smallIcon(const QString &key)
{
    if (!smallList().contains(key))
        return {};
    return platform::pngPicture(QStringLiteral(":/icons/viewer/%1.png").arg(key));
}

QIcon nodeIcon(const QString &key)
{
    // Decoded once: a load puts the same picture on thousands of nodes.
    static QHash<QString, QIcon> cache;
    auto it = cache.constFind(key);
    if (it == cache.constEnd())
        it = cache.insert(key, QIcon(smallIcon(key)));
    return it.value();
}

QPixmap largeIcon(const QString &key)
{
    if (!largeKeys().contains(key))
        return {};
    return platform::pngPicture(QStringLiteral(":/icons/viewer/%1.png").arg(largeFile(key)));
}

QStringList smallKeys()
{
    return smallList();
}

QStringList largeKeys()
{
    return {QStringLiteral("book"), QStringLiteral("pc")};
}

QIcon listIcon(const QString &largeKey, const QString &smallKey)
{
    static QHash<QString, QIcon> cache;
    const QString id = largeKey + QLatin1Char('|') + smallKey;
    auto it = cache.constFind(id);
    if (it != cache.constEnd())
        return it.value();
    QIcon icon;
    icon.addPixmap(largeIcon(largeKey));
    icon.addPixmap(smallIcon(smallKey));
    cache.insert(id, icon);
    return icon;
}

} // namespace ImageLists

QVariant *ViewItem::slot(int column, int role)
{
    if (column != 0) {
        if (column < 1 || column >= MemberColumns || (role != Qt::DisplayRole && role != Qt::EditRole))
            return nullptr;
        if (!m_moreTexts)
            m_moreTexts = std::make_unique<std::array<QVariant, MemberColumns - 1>>();
        return &(*m_moreTexts)[size_t(column - 1)];
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return &m_text;
    case ItemData::Key:
        return &m_key;
    case ItemData::Tag:
        return &m_tag;
    case ItemData::Picture:
        return &m_picture;
    case ItemData::Kind:
        return &m_kind;
    case ItemData::Address:
        return &m_address;
    case Qt::DecorationRole:
        return &m_icon;
    default:
        return nullptr;
    }
}

QVariant ViewItem::data(int column, int role) const
{
    if (column > 0 && column < MemberColumns && (role == Qt::DisplayRole || role == Qt::EditRole))
        return m_moreTexts ? (*m_moreTexts)[size_t(column - 1)] : QVariant();
    if (const QVariant *value = const_cast<ViewItem *>(this)->slot(column, role))
        return *value;
    return QTreeWidgetItem::data(column, role);
}

void ViewItem::setData(int column, int role, const QVariant &value)
{
    QVariant *member = slot(column, role);
    if (!member) {
        QTreeWidgetItem::setData(column, role, value);
        return;
    }
    if (member->isValid() == value.isValid() && *member == value)
        return;
    *member = value;
    // The view hears of the change as it would from the general store; a node not yet in a view
    // has nobody to tell.
    if (treeWidget())
        emitDataChanged();
}

bool ViewItem::operator<(const QTreeWidgetItem &other) const
{
    const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    const int c = std::max(column, 0);
    const QVariant mine = data(c, ItemData::SortValue);
    const QVariant theirs = other.data(c, ItemData::SortValue);
    if (mine.isValid() || theirs.isValid())
        return (mine.isValid() ? mine.toDouble() : -1.0) < (theirs.isValid() ? theirs.toDouble() : -1.0);
    return text(c).compare(other.text(c), Qt::CaseInsensitive) < 0;
}

// --- status bar ---

StatusBar::StatusBar(QWidget *parent) : QWidget(parent)
{
    m_simpleArea = new QLabel(this);
    m_simpleArea->setObjectName(QStringLiteral("sbrDBSimple"));
    m_simpleArea->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_simpleArea->setTextFormat(Qt::PlainText);
    m_simpleArea->hide();
    // A new bar holds one panel.
    add();
}

int StatusBar::add(const QString &key, int width, Sizing sizing)
{
    Panel panel;
    panel.key = key;
    panel.width = width;
    panel.sizing = sizing;
    panel.label = new QLabel(this);
    panel.label->setObjectName(QStringLiteral("Panel(%1)").arg(m_panels.size() + 1));
    panel.label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel.label->setTextFormat(Qt::PlainText);
    panel.label->setIndent(3);
    // No accessible name of its own: assistive technology reads the panel's current text.
    panel.label->setAccessibleDescription(key);
    panel.label->setVisible(!m_simple);
    m_panels.append(panel);
    arrange();
    return count();
}

void StatusBar::clear()
{
    for (const Panel &panel : std::as_const(m_panels))
        delete panel.label;
    m_panels.clear();
}

int StatusBar::indexOf(const QString &key) const
{
    for (int i = 0; i < count(); ++i) {
        if (m_panels[i].key == key)
            return i + 1;
    }
    return 0;
}

const StatusBar::Panel *StatusBar::at(int index) const
{
    return index >= 1 && index <= count() ? &m_panels[index - 1] : nullptr;
}

QString StatusBar::key(int index) const
{
    const Panel *p = at(index);
    return p ? p->key : QString();
}

QString StatusBar::text(int index) const
{
    const Panel *p = at(index);
    return p ? p->label->text() : QString();
}

void StatusBar::setText(int index, const QString &text)
{
    if (const Panel *p = at(index)) {
        p->label->setText(text);
        if (p->sizing != Sizing::Spring)
            arrange();
    }
}

void StatusBar::setText(const QString &key, const QString &text)
{
    setText(indexOf(key), text);
}

StatusBar::Sizing StatusBar::sizing(int index) const
{
    const Panel *p = at(index);
    return p ? p->sizing : Sizing::Fixed;
}

void StatusBar::setSizing(int index, Sizing sizing)
{
    if (index >= 1 && index <= count()) {
        m_panels[index - 1].sizing = sizing;
        arrange();
    }
}

QLabel *StatusBar::panel(int index) const
{
    const Panel *p = at(index);
    return p ? p->label : nullptr;
}

void StatusBar::setSimple(bool on)
{
    m_simple = on;
    m_simpleArea->setVisible(on);
    for (const Panel &panel : std::as_const(m_panels))
        panel.label->setVisible(!on);
    arrange();
}

void StatusBar::resizeEvent(QResizeEvent *)
{
    arrange();
}

void StatusBar::arrange()
{
    m_simpleArea->setGeometry(rect());
    constexpr int Gap = 2;
    int fixed = 0;
    int springs = 0;
    QList<int> widths;
    for (const Panel &panel : std::as_const(m_panels)) {
        // A panel of fixed width still grows to show the whole of a longer text (a state, a name).
        const int textWidth = panel.label->fontMetrics().horizontalAdvance(panel.label->text()) + 12;
        int w = panel.sizing == Sizing::FitContents ? textWidth : std::max(panel.width, textWidth);
        if (panel.sizing == Sizing::Spring) {
            w = 0;
            ++springs;
        }
        widths << w;
        fixed += w;
    }
    const int free = std::max(0, width() - fixed - Gap * int(m_panels.size() - 1));
    int springsLeft = springs;
    int freeLeft = free;
    int x = 0;
    for (int i = 0; i < m_panels.size(); ++i) {
        int w = widths[i];
        if (m_panels[i].sizing == Sizing::Spring) {
            w = freeLeft / springsLeft;
            freeLeft -= w;
            --springsLeft;
        }
        m_panels[i].label->setGeometry(x, 0, w, height());
        x += w + Gap;
    }
}

// --- clicks ---

ClickRouter::ClickRouter(QTreeWidget *view, std::function<void(QTreeWidgetItem *)> handler)
    : QObject(view), m_view(view), m_handler(std::move(handler))
{
    m_viewport = view->viewport();
    m_viewport->installEventFilter(this);
    connect(view, &QTreeWidget::itemSelectionChanged, this, [this] {
        const QList<QTreeWidgetItem *> selected = m_view->selectedItems();
        if (selected.size() == 1)
            m_handler(selected.first());
    });
    connect(view, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        // A click on a new item was already handled as a change of the selection.
        const bool wasSelected = m_selectedAtPress.contains(item);
        m_selectedAtPress.clear();
        if (wasSelected)
            m_handler(item);
    });
}

bool ClickRouter::eventFilter(QObject *watched, QEvent *event)
{
    // The viewport as it was at the start: while the view is destroyed, asking it would be unsafe.
    if (watched == m_viewport &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick))
        m_selectedAtPress = m_view->selectedItems();
    return QObject::eventFilter(watched, event);
}

} // namespace mainwindow
