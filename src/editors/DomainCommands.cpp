#include "DomainCommands.h"

#include "frEdit.h"
#include "platform/Dialogs.h"
#include "platform/InventoryFiles.h"
#include "RecordCommands.h"

#include <QComboBox>
#include <QFile>

void AddName(store::Recordset *set, const QString &name, QWidget *parent)
{
    editors::addRow(parent, set, {{QStringLiteral("DomainName"), name}});
}

DomainCommands::DomainCommands(store::DataControl *datDomainInfo, store::DataControl *Data1,
                               QComboBox *cboFacility, frEdit *editor, QWidget *window)
    : QObject(window), m_datDomainInfo(datDomainInfo), m_Data1(Data1), m_cboFacility(cboFacility),
      m_editor(editor), m_window(window)
{
}

void DomainCommands::Command5_Click()
{
    if (!m_datDomainInfo)
        return;
    // Stepping back from the first domain leaves none current; the press after that fails and wraps.
    // A refused edit of the current domain keeps it current (reported once).
    store::Recordset *set = m_datDomainInfo->recordset();
    if (m_datDomainInfo->hasChanges() && !m_datDomainInfo->UpdateRecord())
        return;
    if (!set->MovePrevious())
        set->MoveFirst();
}

void DomainCommands::Command6_Click()
{
    if (!m_datDomainInfo)
        return;
    store::Recordset *set = m_datDomainInfo->recordset();
    if (m_datDomainInfo->hasChanges() && !m_datDomainInfo->UpdateRecord())
        return;
    if (!set->MoveNext())
        set->MoveFirst();
}

void DomainCommands::mnuDMNNew_Click()
{
    if (!m_cboFacility)
        return;
    // The name file of the domain shown now comes first; a name that cannot be a file stops the command.
    if (!editors::writeDomainNameFile(m_window, m_cboFacility->currentText()))
        return;

    store::StoreError error;
    std::unique_ptr<store::Recordset> set = store::Recordset::open(
        QStringLiteral("quorvex.dat"), store::Statements::table(QStringLiteral("DomainInfo")), &error);
    if (!set) {
        platform::Dialogs::message(m_window, editors::dialogTitle(),
                                   QStringLiteral("The inventory could not be opened: %1").arg(error.text),
                                   QMessageBox::Warning);
        return;
    }

    QString name;
    platform::Dialogs::input(m_window, editors::dialogTitle(), QStringLiteral("Enter your new Domain name:"),
                             &name);
    name = name.trimmed();
    if (!name.isEmpty())
        AddName(set.get(), name, m_window);

    // The dialog may have outlived the window's controls.
    if (m_cboFacility) {
        if (m_cboFacility->isEditable())
            m_cboFacility->setEditText(name);
        else
            m_cboFacility->setCurrentIndex(m_cboFacility->findText(name));
    }
    set->Close();
}

void DomainCommands::mnuDMNSave_Click()
{
    if (!m_cboFacility)
        return;
    const QString domainName = m_cboFacility->currentText();
    QString fileName;
    if (!editors::domainFileName(m_window, domainName, &fileName))
        return;
    // A name file that is a link to the open inventory is not read: that would drop the inventory's locks.
    if (const QString why = platform::InventoryFiles::refusal(fileName); !why.isEmpty()) {
        platform::Dialogs::message(m_window, editors::dialogTitle(),
                                   QStringLiteral("The domain name file cannot be used: ") + why,
                                   QMessageBox::Warning);
        return;
    }
    // An existing name file is left as it is; one without a first field is written anew.
    QFile file(fileName);
    if (file.open(QIODevice::ReadOnly) && file.size() > 0)
        return;
    file.close();
    editors::writeDomainNameFile(m_window, domainName);
}

void DomainCommands::mnuDMNDel_Click()
{
    // The cursor stays where it was: the deleted domain stays on the title line until the next move.
    if (m_datDomainInfo)
        editors::confirmAndDeleteCurrentRow(m_window, m_datDomainInfo,
                                            editors::currentRowNamed(m_datDomainInfo,
                                                                     QStringLiteral("domain"),
                                                                     QStringLiteral("DomainName")));
}

void DomainCommands::mnuDMNSearch_Click()
{
    if (!m_datDomainInfo)
        return;
    // The pattern is bound, not pasted into the statement, so an apostrophe is matched as typed.
    QString pattern;
    platform::Dialogs::input(m_window, editors::dialogTitle(),
                             QStringLiteral("Enter Domain Name, i.e. Zolb's Network or wild cards Zolb's*."),
                             &pattern);
    if (m_datDomainInfo)
        editors::showSelection(m_datDomainInfo, store::Statements::domainsNamed(pattern));
}

void DomainCommands::mnuRefreshDomains_Click()
{
    if (m_datDomainInfo)
        editors::showSelection(m_datDomainInfo, store::Statements::domainsNamed(QStringLiteral("*")));
}

void DomainCommands::mnuOpen_Click()
{
    const QString path =
        platform::Dialogs::openFile(m_window, editors::dialogTitle(), {},
                                    QStringLiteral("All Files (*);;Quorvex (*.dat);;Batch Files (*.bat)"),
                                    QStringLiteral("Quorvex (*.dat)"));
    if (!path.isEmpty() && m_editor)
        editors::takePath(m_window, m_editor->txtLogPath, QStringLiteral("LogPath"), path);
}
