#include "frmDomainInfo.h"

#include "platform/TextFit.h"
#include "platform/Twips.h"
#include "RecordCommands.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr int Left = 6;
constexpr int BoxLeft = 106;
constexpr int SecondLeft = 190;
constexpr int SecondBoxLeft = 282;
constexpr int RowPitch = 22;
constexpr int RowHeight = 19;
constexpr int WideBox = 190;
constexpr int ShortBox = 40;

int rowY(int row)
{
    return 8 + row * RowPitch;
}

} // namespace

frmDomainInfo::frmDomainInfo(QWidget *parent)
    : RecordForm(parent, QStringLiteral("frmDomainInfo"), QStringLiteral("Domain Information"),
                 QSize(5535, 4800), store::Statements::allDomains(), Strip::AddDeleteRefreshUpdateClose)
{
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Label2->setGeometry(2, 2, width() - 4, rowY(8) - 4);

    struct Field
    {
        int index;
        const char *caption;
        const char *column;
        int length;
        int row;
        bool second; // in the right-hand column
        int width;
    };
    const Field fields[] = {
        {0, "Domain Name:", "DomainName", 50, 0, false, WideBox},
        {1, "Keep Log:", "LogDays", 5, 1, false, ShortBox},
        {2, "Logfile Path:", "LogPath", 80, 2, false, WideBox},
        {4, "Com Port:", "ComPort", 5, 3, true, ShortBox},
        {5, "Interval:", "Interval", 5, 4, false, ShortBox},
        {6, "Ping Time Out:", "PingTO", 5, 4, true, ShortBox},
        {7, "Pager belongs to:", "PagerName", 50, 5, false, WideBox},
        {9, "Pager #:", "PagerNumber", 20, 6, false, 130},
        {10, "DataBase:", "DomainDB", 50, 7, false, WideBox},
    };
    auto label = [this](int index, const QString &text, int x, int row) {
        lblLabels[index] =
            addCaption(QStringLiteral("lblLabels(%1)").arg(index), text, QRect(x, rowY(row), 100, RowHeight));
        return lblLabels[index];
    };
    for (const Field &f : fields) {
        QLabel *caption = label(f.index, QString::fromLatin1(f.caption), f.second ? SecondLeft : Left, f.row);
        txtFields[f.index] =
            addBox(QStringLiteral("txtFields(%1)").arg(f.index), caption,
                   QRect(f.second ? SecondBoxLeft : BoxLeft, rowY(f.row), f.width, RowHeight),
                   QString::fromLatin1(f.column), f.length);
        if (f.index == 1) {
            QLabel *days = addCaption(QStringLiteral("lblDays"), QStringLiteral("(days)"),
                                      QRect(BoxLeft + ShortBox + 4, rowY(1), 50, RowHeight));
            days->setAccessibleName(QStringLiteral("(days)"));
        }
    }
    QLabel *enable = label(3, QStringLiteral("Enable Log:"), Left, 3);
    chkFields[3] = new QCheckBox(this);
    chkFields[3]->setObjectName(QStringLiteral("chkFields(3)"));
    chkFields[3]->setGeometry(BoxLeft, rowY(3), 20, RowHeight);
    chkFields[3]->setAccessibleName(enable->text());
    enable->setBuddy(chkFields[3]);
    datPrimaryRS->bind(chkFields[3], QStringLiteral("LogOption"));

    // Tab order follows the captions, top to bottom.
    setTabOrder(txtFields[2], chkFields[3]);
    setTabOrder(chkFields[3], txtFields[4]);
    setTabOrder(txtFields[4], txtFields[5]);

    auto browse = [this](const char *name, int row) {
        auto *button = new QPushButton(QStringLiteral("Browse"), this);
        button->setObjectName(QLatin1String(name));
        button->setAccessibleName(QStringLiteral("Browse"));
        button->setGeometry(BoxLeft + WideBox + 4, rowY(row), 60, RowHeight);
        return button;
    };
    Command1 = browse("Command1", 2);
    Command2 = browse("Command2", 7);
    Command1->setAccessibleDescription(QStringLiteral("Choose the log file"));
    Command2->setAccessibleDescription(QStringLiteral("Choose the database file"));
    connect(Command1, &QPushButton::clicked, this, &frmDomainInfo::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmDomainInfo::Command2_Click);

    addDetailGrid(rowY(8) + 2, {});
    platform::fitTexts(this);
    Form_Load();
    platform::CenterForm(this);
}

void frmDomainInfo::Command1_Click()
{
    editors::browseForLogFile(this, txtFields[2]);
}

void frmDomainInfo::Command2_Click()
{
    editors::browseInto(this, txtFields[10], QStringLiteral("DomainDB"),
                        QStringLiteral("All Files (*);;Quorvex Files (*.dat);;Batch Files (*.bat)"),
                        QStringLiteral("Quorvex Files (*.dat)"));
}

void frmDomainInfo::refreshDetail()
{
    // Every row bearing the current row's name; a Null name compares with an empty one.
    const QVariant name = datPrimaryRS->recordset()->Fields(QStringLiteral("DomainName"));
    showDetail(store::Statements::domainDetail(name.isNull() ? QStringLiteral("") : name.toString()));
}
