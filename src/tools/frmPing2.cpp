#include "frmPing2.h"

#include "frmPing.h"
#include "platform/TextFit.h"
#include "platform/Twips.h"
#include "store/DataControl.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using platform::pxRect;

QPointer<frmPing2> frmPing2::s_loaded;

frmPing2 *frmPing2::load(QWidget *parent)
{
    if (!s_loaded)
        s_loaded = new frmPing2(parent);
    return s_loaded;
}

frmPing2 *frmPing2::showWindow(QWidget *parent)
{
    frmPing2 *window = load(parent);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

frmPing2 *frmPing2::instance()
{
    return s_loaded;
}

frmPing2::frmPing2(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmPing2"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Ping Configuration"));
    setAccessibleName(QStringLiteral("Ping Configuration"));
    setFixedSize(platform::px(4830), platform::px(3210));

    // The cursor sits below the visible area: the form always shows the first row.
    Data1 = new store::DataControl(this);
    Data1->setObjectName(QStringLiteral("Data1"));
    Data1->setAccessibleName(QStringLiteral("Data1"));
    Data1->setRecordSource(QStringLiteral("Ping"));
    Data1->setGeometry(pxRect(120, 3600, 2535, 345));

    lblDeviceName = new QLabel(QStringLiteral("Device Name:"), this);
    lblDeviceName->setObjectName(QStringLiteral("lblDeviceName"));
    lblDeviceName->setGeometry(pxRect(120, 120, 2175, 255));
    lblServerIP = new QLabel(QStringLiteral("Server IP:"), this);
    lblServerIP->setObjectName(QStringLiteral("lblServerIP"));
    lblServerIP->setGeometry(pxRect(2640, 120, 2055, 255));

    QLineEdit **boxes[12] = {&Text1, &Text2, &Text3, &Text4,  &Text5,  &Text6,
                             &Text7, &Text8, &Text9, &Text10, &Text11, &Text12};
    QFont bold = font();
    bold.setBold(true);
    for (int row = 0; row < 6; ++row) {
        const int top = 420 + row * 390;
        const QString number = QString::number(row + 1);
        QLineEdit *name = *boxes[row * 2] = new QLineEdit(this);
        QLineEdit *address = *boxes[row * 2 + 1] = new QLineEdit(this);
        name->setObjectName(QStringLiteral("Text%1").arg(row * 2 + 1));
        address->setObjectName(QStringLiteral("Text%1").arg(row * 2 + 2));
        name->setAccessibleName(QStringLiteral("Device Name: ") + number);
        address->setAccessibleName(QStringLiteral("Server IP: ") + number);
        name->setGeometry(pxRect(120, top, 2175, 315));
        address->setGeometry(pxRect(2640, top, 2055, 315));
        Data1->bind(name, QStringLiteral("ServerName") + number);
        Data1->bind(address, QStringLiteral("ServerIP") + number);

        lblRow[row] = new QLabel(number, this);
        lblRow[row]->setObjectName(QStringLiteral("lblRow(%1)").arg(row));
        lblRow[row]->setFont(bold);
        lblRow[row]->setAlignment(Qt::AlignCenter);
        lblRow[row]->setGeometry(pxRect(2325, top, 285, 315));
        lblRow[row]->setBuddy(name);
    }
    lblDeviceName->setBuddy(Text1);
    lblServerIP->setBuddy(Text2);

    Command2 = new QPushButton(QStringLiteral("Done"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setAccessibleName(QStringLiteral("Done"));
    Command2->setGeometry(pxRect(120, 2760, 4575, 375));
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });

    platform::fitTexts(this);
    Form_Load();
    platform::CenterForm(this);
}

QLineEdit *frmPing2::nameBox(int n) const
{
    const QLineEdit *const names[6] = {Text1, Text3, Text5, Text7, Text9, Text11};
    return const_cast<QLineEdit *>(names[qBound(1, n, 6) - 1]);
}

QString frmPing2::serverName(int n) const
{
    return nameBox(n)->text();
}

void frmPing2::Form_Load()
{
    Data1->Refresh(); // a failure is reported by the data control itself; the boxes stay empty
    if (frmPing *utility = frmPing::instance())
        utility->copyNames(this);
}

void frmPing2::Command2_Click()
{
    // The edited names are saved now; the form stays loaded, hidden, holding the Ping row, and the
    // utility reads the names from its boxes as it loads.
    Data1->UpdateRecord();
    frmPing::showWindow(parentWidget());
    hide();
}
