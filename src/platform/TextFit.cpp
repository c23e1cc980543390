#include "TextFit.h"

#include <algorithm>
#include <QAbstractItemModel>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStyleOption>
#include <QToolButton>
#include <QVariant>

namespace platform {

namespace {

constexpr char LaterTextsProperty[] = "quorvexLaterTexts";
// The panels that are fitted when first shown and have not been shown yet.
QSet<const QWidget *> &panelsFittedWhenShown()
{
    static QSet<const QWidget *> panels;
    return panels;
}

// Whether `widget` lies in such a panel (below `window`, or is one itself).
bool fittedWhenShown(const QWidget *widget, const QWidget *window)
{
    const QSet<const QWidget *> &panels = panelsFittedWhenShown();
    if (panels.isEmpty())
        return false;
    for (; widget && widget != window; widget = widget->parentWidget()) {
        if (panels.contains(widget))
            return true;
    }
    return false;
}

class FitWhenShown final : public QObject
{
public:
    explicit FitWhenShown(QWidget *panel) : QObject(panel), m_panel(panel)
    {
        panelsFittedWhenShown().insert(panel);
        panel->installEventFilter(this);
    }
    ~FitWhenShown() override { panelsFittedWhenShown().remove(m_panel); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched == m_panel) {
            m_panel->removeEventFilter(this);
            panelsFittedWhenShown().remove(m_panel);
            fitTexts(m_panel);
            deleteLater();
        }
        return false;
    }

private:
    QWidget *const m_panel;
};

// The room a control gives its text, and whether `text` fits there in `font`.
bool labelFits(const QLabel *label, const QFont &font, const QString &text)
{
    const QFontMetrics fm(font);
    QRect room =
        label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
    int indent = label->indent();
    if (indent < 0 && label->frameWidth() > 0)
        indent = fm.horizontalAdvance(QLatin1Char('x')) / 2;
    if (indent > 0)
        room.setWidth(room.width() - indent);
    if (label->wordWrap()) {
        const QRect needed =
            fm.boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap | Qt::TextShowMnemonic, text);
        return needed.width() <= room.width() && needed.height() <= room.height();
    }
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (fm.size(Qt::TextShowMnemonic, line).width() > room.width())
            return false;
    }
    return fm.lineSpacing() * (lines.size() - 1) + fm.height() <= room.height() + 1;
}

bool buttonFits(const QAbstractButton *button, const QFont &font, const QString &text)
{
    const QFontMetrics fm(font);
    const QStyle *style = button->style();
    int needed = fm.size(Qt::TextShowMnemonic, text).width();
    if (!button->icon().isNull())
        needed += button->iconSize().width() + 4;
    if (qobject_cast<const QCheckBox *>(button)) {
        needed += style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, button) +
                  style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, button);
    } else if (qobject_cast<const QRadioButton *>(button)) {
        needed += style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, button) +
                  style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, button);
    } else if (qobject_cast<const QToolButton *>(button)) {
        needed += 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
    } else {
        needed += style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
                  2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
        const auto *push = qobject_cast<const QPushButton *>(button);
        if (push && (push->autoDefault() || push->isDefault()))
            needed += 2 * style->pixelMetric(QStyle::PM_ButtonDefaultIndicator, nullptr, button);
    }
    return needed <= button->width() && fm.height() <= button->height();
}

bool boxFits(const QLineEdit *box, const QFont &font, const QString &text)
{
    const QMargins margins = box->textMargins();
    const int frame =
        box->hasFrame() ? 2 * box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box) : 0;
    // A line edit keeps two pixels free on either side of its text.
    const int needed =
        QFontMetrics(font).horizontalAdvance(text) + 4 + frame + margins.left() + margins.right();
    return needed <= box->width();
}

bool groupTitleFits(const QGroupBox *box, const QFont &font, const QString &text)
{
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.fontMetrics = QFontMetrics(font);
    option.text = text;
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (box->isCheckable())
        option.subControls |= QStyle::SC_GroupBoxCheckBox;
    option.textAlignment = box->alignment();
    const QRect label =
        box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    return label.right() < box->width();
}

// Whether every text `widget` shows now or later fits in `font`; widgets without a text of their own fit.
bool fits(const QWidget *widget, const QFont &font)
{
    QStringList texts = widget->property(LaterTextsProperty).toStringList();
    if (const auto *label = qobject_cast<const QLabel *>(widget)) {
        if (!label->pixmap().isNull() || label->textFormat() == Qt::RichText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
            return true;
        texts << label->text();
        return std::all_of(texts.cbegin(), texts.cend(), [&](const QString &text) {
            return text.isEmpty() || labelFits(label, font, text);
        });
    }
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) {
        // A picture button draws its word in letters that fit its face.
        if (button->inherits("monitor::PictureButton"))
            return true;
        texts << button->text();
        return std::all_of(texts.cbegin(), texts.cend(), [&](const QString &text) {
            return text.isEmpty() || buttonFits(button, font, text);
        });
    }
    if (const auto *box = qobject_cast<const QLineEdit *>(widget)) {
        // A box that the person types into scrolls its text; one that shows a state must show all of it.
        if (!box->isReadOnly() && texts.isEmpty())
            return true;
        texts << box->text();
        return std::all_of(texts.cbegin(), texts.cend(),
                           [&](const QString &text) { return text.isEmpty() || boxFits(box, font, text); });
    }
    if (const auto *group = qobject_cast<const QGroupBox *>(widget))
        return group->title().isEmpty() || groupTitleFits(group, font, group->title());
    return true;
}

// Lowers the widget's font until its texts fit, not below SmallestFitPoints.
void fitFont(QWidget *widget)
{
    QFont font = widget->font();
    if (fits(widget, font))
        return;
    const bool inPixels = font.pointSizeF() <= 0;
    const double dpi = widget->logicalDpiY() > 0 ? widget->logicalDpiY() : 96.0;
    const double smallestPixels = SmallestFitPoints * dpi / 72.0;
    for (;;) {
        if (inPixels) {
            if (font.pixelSize() - 1 < smallestPixels)
                break;
            font.setPixelSize(font.pixelSize() - 1);
        } else {
            if (font.pointSizeF() - 0.25 < SmallestFitPoints)
                break;
            font.setPointSizeF(font.pointSizeF() - 0.25);
        }
        if (fits(widget, font))
            break;
    }
    widget->setFont(font);
}

} // namespace

void fitTextsWhenShown(QWidget *panel)
{
    if (!panel->isVisible() && !panelsFittedWhenShown().contains(panel))
        new FitWhenShown(panel);
}

void setLaterTexts(QWidget *control, const QStringList &texts)
{
    control->setProperty(LaterTextsProperty, texts);
}

void fitHeaderSections(QHeaderView *header)
{
    const QAbstractItemModel *model = header->model();
    if (!model || header->orientation() != Qt::Horizontal)
        return;
    for (int section = 0; section < header->count(); ++section) {
        QStyleOptionHeader option;
        option.initFrom(header);
        option.section = section;
        option.text = model->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
        if (option.text.isEmpty() || header->isSectionHidden(section))
            continue;
        const QVariant font = model->headerData(section, Qt::Horizontal, Qt::FontRole);
        option.fontMetrics = QFontMetrics(font.isValid() ? qvariant_cast<QFont>(font) : header->font());
        if (header->isSortIndicatorShown())
            option.sortIndicator = QStyleOptionHeader::SortDown;
        const int needed =
            header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header).width();
        if (header->sectionSize(section) < needed)
            header->resizeSection(section, needed);
    }
}

void fitWindowTitle(QWidget *window)
{
    QFont titleFont = QGuiApplication::font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(TitleBarPoints);
    const int needed = QFontMetrics(titleFont).horizontalAdvance(window->windowTitle()) + TitleBarReserve;
    const int width = window->width();
    if (window->windowTitle().isEmpty() || window->minimumWidth() != window->maximumWidth() ||
        needed <= width)
        return;
    const double scale = double(needed) / width;
    for (QObject *child : window->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (!widget || widget->isWindow())
            continue;
        const QRect at = widget->geometry();
        widget->setGeometry(qRound(at.x() * scale), at.y(), qRound(at.width() * scale), at.height());
    }
    window->setFixedWidth(needed);
}

void fitTexts(QWidget *window)
{
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    for (QWidget *widget : std::as_const(widgets)) {
        if (fittedWhenShown(widget, window))
            continue;
        if (auto *header = qobject_cast<QHeaderView *>(widget))
            fitHeaderSections(header);
        else
            fitFont(widget);
    }
}

} // namespace platform
