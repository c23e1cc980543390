#pragma once

#include <QStringList>

class QHeaderView;
class QWidget;

namespace platform {

// The windows keep the fixed sizes they were designed with, in twips, for a font narrower than the
// desktop's usual one (DejaVu Sans). After a window is built, fitTexts() lowers the point size of each
// label, button, check box, read-only box and group title whose text would be cut, a quarter point at
// a time, down to SmallestFitPoints at the least; a list header's section grows to its caption
// instead (lists scroll). Texts that a control shows later (a state word, a result) are named
// beforehand with setLaterTexts(), so that the control is sized for the widest of them.
constexpr double SmallestFitPoints = 7.5;
// The title bar of Debian's desktop: bold 11-point letters, and room for the close button and the bar's
// padding.
constexpr double TitleBarPoints = 11;
constexpr int TitleBarReserve = 56;

void fitTexts(QWidget *window);
// Fits the texts of a panel that starts hidden when it is first shown (before it is painted) instead:
// fitTexts() of the window that holds it leaves the panel out until then, so that the start-up does not
// measure texts that no one sees yet, in every size tried.
void fitTextsWhenShown(QWidget *panel);
void setLaterTexts(QWidget *control, const QStringList &texts);
// A window of fixed width is made wide enough to show its whole title in the desktop's title bar (bold,
// 11 points, beside a close button): its controls are spread out in proportion.
void fitWindowTitle(QWidget *window);
// Widens each section of a horizontal header that is narrower than its caption.
void fitHeaderSections(QHeaderView *header);

} // namespace platform
