#include "PasswordFields.h"

#include "platform/SecretBox.h"
#include "store/Schema.h"

#include <QLineEdit>
#include <QToolButton>
#include <QValidator>

namespace editors {

using platform::SecretBox::Opened;

QString unreadablePasswordText()
{
    return QStringLiteral("(saved under another key)");
}

namespace {

qsizetype byteLength(const QString &text)
{
    return text.toUtf8().size();
}

// Refuses what is typed beyond the limit. A longer text put into the box by its data control (an older
// plain value) stays: the box then takes every edit until the text fits, so it can be shortened.
class SealableLength final : public QValidator
{
public:
    SealableLength(int limit, QObject *parent) : QValidator(parent), m_limit(limit) {}
    State validate(QString &input, int &) const override
    {
        return byteLength(input) <= m_limit ? Acceptable : Invalid;
    }

private:
    int m_limit;
};

} // namespace

int passwordByteLimit(const QString &column)
{
    return int(platform::SecretBox::sealableBytes(store::textWidth(QStringLiteral("Domain1"), column)));
}

QString passwordLimitText(const QString &column)
{
    return QStringLiteral("At most %1 bytes, so that the password can be stored sealed: %1 letters, digits "
                          "or signs of plain English text; an accented letter or a letter of another "
                          "script takes two to four.")
        .arg(passwordByteLimit(column));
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
        const qsizetype length = byteLength(shown.toString());
        if (length > passwordByteLimit(column)) {
            *error = QStringLiteral("The password is %1 bytes long and cannot be stored sealed. %2")
                         .arg(length)
                         .arg(passwordLimitText(column));
            return false;
        }
        QString sealed;
        if (!platform::SecretBox::seal(shown.toString(), column, &sealed, error))
            return false;
        *stored = sealed;
        return true;
    };
    // An older plain value is sealed at the next save, unless it is too long to be: then it stays.
    codec.rewrite = [column](const QVariant &stored) {
        return stored.isValid() && !stored.isNull() && !stored.toString().isEmpty() &&
               !platform::SecretBox::isSealed(stored.toString()) &&
               byteLength(stored.toString()) <= passwordByteLimit(column);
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
    if (!box->validator())
        box->setValidator(new SealableLength(passwordByteLimit(column), box));
    const bool tooLong = !unreadable && byteLength(box->text()) > passwordByteLimit(column);
    box->setPlaceholderText(unreadable ? unreadablePasswordText() : QString());
    box->setToolTip(passwordLimitText(column));
    box->setAccessibleDescription(
        unreadable ? unreadablePasswordText()
        : tooLong
            ? QStringLiteral("An older password, kept as stored: it is longer than a sealed one can be. ") +
                  passwordLimitText(column)
            : passwordLimitText(column));
}

} // namespace editors
