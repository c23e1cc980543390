#include "PreviewGrab.h"

#include "mainwindow/frmLogo1.h"
#include "mainwindow/MDIStart.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace mainwindow {

namespace {

void save(QWidget *widget, const QDir &folder, const QString &name)
{
    if (!widget->grab().save(folder.filePath(name)))
        qWarning("cannot write %s", qPrintable(folder.filePath(name)));
}

} // namespace

bool grabPreviewsIfAsked(frmLogo1 *window)
{
    const QString target = qEnvironmentVariable("QUORVEX_GRAB_PREVIEWS");
    if (target.isEmpty())
        return false;
    const QDir folder(target);
    QPointer<frmLogo1> w(window);
    // One step after another from the event loop, so that every panel is laid out and painted first.
    // The monitor comes last: opening it hides the marble for the rest of the run.
    QTimer::singleShot(500, window, [w, folder] {
        save(w->frame(), folder, QStringLiteral("window.png"));
        // The viewer with its tree loaded, the first type's devices listed and the first device chosen.
        w->mnuLoad_Click();
        frView *viewer = w->frView;
        if (QTreeWidgetItem *root = viewer->tvwDB->topLevelItem(0); root && root->childCount() > 0) {
            viewer->tvwDB->setCurrentItem(root->child(0));
            if (QTreeWidgetItem *device = viewer->lvwDB->topLevelItem(0))
                viewer->lvwDB->setCurrentItem(device);
        }
        QTimer::singleShot(300, w, [w, folder] {
            save(w->frView, folder, QStringLiteral("viewer.png"));
            if (QTreeWidgetItem *detail = w->frView->lvlDB->topLevelItem(0)) {
                w->frView->lvlDB->setCurrentItem(detail);
                save(w->frView, folder, QStringLiteral("device.png"));
                w->frView->frDeviceInfo->Command22_Click();
            }
            w->Command3_Click();
            QTimer::singleShot(300, w, [w, folder] {
                save(w->frEdit, folder, QStringLiteral("editor.png"));
                w->Command2_Click();
                w->frMon2->Combo2->setEditText(QStringLiteral("0.2"));
                w->frMon2->cmdStartTesting->click();
                QTimer::singleShot(3000, w, [w, folder] {
                    save(w->frMon2, folder, QStringLiteral("monitor.png"));
                    w->frMon2->Command33->click();
                    QCoreApplication::exit(0);
                });
            });
        });
    });
    return true;
}

} // namespace mainwindow
