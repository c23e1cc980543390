#include "PasswordFields.h"

#include "platform/SecretBox.h"

#include <QLineEdit>
#include <QToolButton>

namespace editors {

using platform::SecretBox::Opened;

QString unreadablePasswordText()
{
    return QStringLiteral("(saved under another key)");
}

store::DataControl::FieldCodec sealedColumn(const QString &column)
{
    store::DataControl::FieldCodec codec;
    codec.show = [column](const QVariant &stored) -> QVariant {
        if (stored.isNull() || !stored.isValid())
            return stored;
        QString text;
        platform::SecretBox::open(stored.toString(), column, &text);
        return text;
    };
    codec.store = [column](const QVariant &shown, QVariant *stored, QString *error) {
        if (shown.isNull() || !shown.isValid()) {
            *stored = QVariant();
            return true;
        }
        QString sealed;
        if (!platform::SecretBox::seal(shown.toString(), column, &sealed, error))
            return false;
        *stored = sealed;
        return true;
    };
    codec.rewrite = [](const QVariant &stored) {
        return stored.isValid() && !stored.isNull() && !stored.toString().isEmpty() &&
               !platform::SecretBox::isSealed(stored.toString());
    };
    return codec;
}

QToolButton *makeRevealButton(QLineEdit *box, const QString &objectName, const QRect &geometry)
{
    box->setEchoMode(QLineEdit::Password);
    auto *reveal = new QToolButton(box->parentWidget());
    reveal->setObjectName(objectName);
    reveal->setText(QStringLiteral("Show"));
    reveal->setAccessibleName(QStringLiteral("Show"));
    reveal->setAccessibleDescription(QStringLiteral("Shows the password of the box beside it"));
    reveal->setToolTip(QStringLiteral("Show the password while this is pressed in"));
    reveal->setGeometry(geometry);
    reveal->setCheckable(true);
    QObject::connect(reveal, &QToolButton::toggled, box,
                     [box](bool on) { box->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password); });
    return reveal;
}

void markPasswordBox(store::DataControl *control, QLineEdit *box, QToolButton *reveal, const QString &column)
{
    if (reveal)
        reveal->setChecked(false);
    box->setEchoMode(QLineEdit::Password);
    QString text;
    const store::Recordset *rs = control->recordset();
    const QVariant stored = rs->hasField(column) ? rs->Fields(column) : QVariant();
    const bool unreadable = stored.isValid() && !stored.isNull() &&
                            platform::SecretBox::open(stored.toString(), column, &text) == Opened::Unreadable;
    box->setPlaceholderText(unreadable ? unreadablePasswordText() : QString());
    box->setAccessibleDescription(unreadable ? unreadablePasswordText() : QString());
}

} // namespace editors
