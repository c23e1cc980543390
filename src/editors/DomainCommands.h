#pragma once

#include "store/DataControl.h"

#include <QObject>
#include <QPointer>

class QComboBox;
class QWidget;
class frEdit;

// Appends a row holding only `name` in DomainName to an open updatable set over DomainInfo and makes it
// the set's current row. A refusal by the store is shown to the user under `parent`.
void AddName(store::Recordset *set, const QString &name, QWidget *parent = nullptr);

// The main window's domain commands: Previous and Next Domain, the Domain menu and File, Open. They work
// on the main window's domain cursor, its hidden domain-name box and the editor panel's log path box.
class DomainCommands : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DomainCommands)

public:
    DomainCommands(store::DataControl *datDomainInfo, store::DataControl *Data1, QComboBox *cboFacility,
                   frEdit *editor, QWidget *window);

public slots:
    void Command5_Click();
    void Command6_Click();
    void mnuDMNNew_Click();
    void mnuDMNSave_Click();
    void mnuDMNDel_Click();
    void mnuDMNSearch_Click();
    void mnuRefreshDomains_Click();
    void mnuOpen_Click();

private:
    QPointer<store::DataControl> m_datDomainInfo;
    QPointer<store::DataControl> m_Data1;
    QPointer<QComboBox> m_cboFacility;
    QPointer<frEdit> m_editor;
    QPointer<QWidget> m_window;
};
