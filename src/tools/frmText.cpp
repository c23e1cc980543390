#include "frmText.h"

#include "platform/Twips.h"

#include <algorithm>
#include <QPlainTextEdit>
#include <QPushButton>

using platform::px;

frmText::frmText(QWidget *owner) : QWidget(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmText"));
    setWindowTitle(QStringLiteral("View Text File"));
    setAccessibleName(QStringLiteral("View Text File"));
    resize(px(9600), px(6600));

    txtData = new QPlainTextEdit(this);
    txtData->setObjectName(QStringLiteral("txtData"));
    txtData->setAccessibleName(QStringLiteral("View Text File"));
    txtData->setReadOnly(true);
    txtData->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtData->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtData->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette palette = txtData->palette();
    palette.setColor(QPalette::Base, QColor(192, 192, 192));
    palette.setColor(QPalette::Text, QColor(0, 0, 0));
    txtData->setPalette(palette);
    txtData->move(px(60), px(60));

    cmdDone = new QPushButton(QStringLiteral("Done"), this);
    cmdDone->setObjectName(QStringLiteral("cmdDone"));
    cmdDone->setAccessibleName(QStringLiteral("Done"));
    cmdDone->setGeometry(px(60), px(6000), px(9480), px(495));

    connect(cmdDone, &QPushButton::clicked, this, [this] { cmdDone_Click(); });
    Form_Load();
}

void frmText::Form_Load()
{
    Form_Resize();
}

void frmText::resizeEvent(QResizeEvent *)
{
    Form_Resize();
}

void frmText::Form_Resize()
{
    // The width follows the window; the height ends above the button, which stays where it is. A window
    // narrower than the margin (minimised, say) leaves the box without width rather than a negative one.
    txtData->resize(std::max(0, width() - px(120)), std::max(0, cmdDone->y() - px(240)));
}

void frmText::cmdDone_Click()
{
    // The viewer has no close button of its own; Done puts it away until the next View.
    hide();
}
