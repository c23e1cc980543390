#pragma once

#include <array>
#include <functional>
#include <memory>
#include <QIcon>
#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace mainwindow {

// The viewer's two picture lists, by key: imlSmallIcons ("closed", "walljack", "handshk", "pc",
// "phone", "cylinder", "leaf", "old", "smlBook", "open", "lt") and imlIcons ("book", "pc").
namespace ImageLists {
QPixmap smallIcon(const QString &key); // a null pixmap for an unknown key
QPixmap largeIcon(const QString &key);
QIcon nodeIcon(const QString &key); // the small picture as an icon
QStringList smallKeys();
QStringList largeKeys();
// One icon that shows the large picture in the large icon view and the small one elsewhere.
QIcon listIcon(const QString &largeKey, const QString &smallKey);
} // namespace ImageLists

// The data a node of the inventory tree and a row of the device lists carry.
namespace ItemData {
constexpr int Key = Qt::UserRole;         // unique within its view; empty: no key
constexpr int Tag = Qt::UserRole + 1;     // the text the handlers compare
constexpr int Picture = Qt::UserRole + 2; // the picture's key in its list
constexpr int Kind = Qt::UserRole + 3;    // NodeKind of a tree node
constexpr int Address = Qt::UserRole + 4; // a list row's device address
// A number a column sorts by instead of its text (a percentage); rows without one come first.
constexpr int SortValue = Qt::UserRole + 5;
} // namespace ItemData

enum class NodeKind
{
    Root,
    Type,
    Device
};

// A node or list row whose order is its text in the sorted column, letter case ignored.
// The texts of the first five columns, and the ItemData values and the picture of the first, are kept in
// members of their own: a load makes thousands of these, and each value in the general store costs
// allocations.
class ViewItem final : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem &other) const override;
    QVariant data(int column, int role) const override;
    void setData(int column, int role, const QVariant &value) override;

private:
    // The member that keeps a column's role, or null for a role kept in the general store.
    QVariant *slot(int column, int role);
    static constexpr int MemberColumns = 5;
    QVariant m_text;
    std::unique_ptr<std::array<QVariant, MemberColumns - 1>> m_moreTexts; // columns 1 to 4, once set
    QVariant m_key;
    QVariant m_tag;
    QVariant m_picture;
    QVariant m_kind;
    QVariant m_address;
    QVariant m_icon;
};

// A status bar of panels addressed by position (1 to count) or by key. Each panel has a text and a
// sizing mode; the bar has a normal style (the panels) and a simple style (one plain, empty area).
// Each panel is a label that exposes its current text to assistive technology.
class StatusBar final : public QWidget
{
    Q_OBJECT

public:
    enum class Sizing
    {
        Fixed,      // its own width
        Spring,     // shares the free width with the other spring panels
        FitContents // as wide as its text
    };

    explicit StatusBar(QWidget *parent);

    int count() const { return int(m_panels.size()); }
    // Adds a panel at the end; returns its position.
    int add(const QString &key = {}, int width = 96, Sizing sizing = Sizing::Fixed);
    void clear();
    // 0 when no panel has the key.
    int indexOf(const QString &key) const;

    QString key(int index) const;
    QString text(int index) const;
    QString text(const QString &key) const { return text(indexOf(key)); }
    void setText(int index, const QString &text);
    void setText(const QString &key, const QString &text);
    Sizing sizing(int index) const;
    void setSizing(int index, Sizing sizing);
    QLabel *panel(int index) const; // nullptr outside 1..count

    bool simple() const { return m_simple; }
    void setSimple(bool on);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Panel
    {
        QString key;
        int width = 96;
        Sizing sizing = Sizing::Fixed;
        QLabel *label = nullptr;
    };
    const Panel *at(int index) const;
    void arrange();

    QList<Panel> m_panels;
    QLabel *m_simpleArea = nullptr;
    bool m_simple = false;
};

// Routes the clicks of a tree or list to one handler: a mouse click on an item, and a change of the
// selection made by the keyboard or by assistive technology, each act once as a click on the item.
class ClickRouter final : public QObject
{
    Q_OBJECT

public:
    ClickRouter(QTreeWidget *view, std::function<void(QTreeWidgetItem *)> handler);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTreeWidget *m_view;
    QObject *m_viewport = nullptr;
    std::function<void(QTreeWidgetItem *)> m_handler;
    QList<QTreeWidgetItem *> m_selectedAtPress;
};

} // namespace mainwindow
