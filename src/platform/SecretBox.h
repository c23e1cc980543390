#pragma once

#include <QString>

namespace platform {

// Device passwords at rest. A value is sealed with an authenticated cipher (XChaCha20-Poly1305 from
// libsodium) under a key that lives in the user's configuration folder, readable by the owner alone,
// and made on first use. A sealed value is the text SealedPrefix followed by base64 of nonce and
// cipher text; anything else is an older plain value and is shown as it is.
namespace SecretBox {

inline constexpr char SealedPrefix[] = "qvx1:";

// <config folder>/quorvex/inventory.key ($XDG_CONFIG_HOME or ~/.config).
QString keyPath();

// The longest plain text, in bytes of UTF-8, whose sealed form fits a column of `storedWidth`
// characters (146 for 255).
qsizetype sealableBytes(qsizetype storedWidth);

// True when a stored text carries the sealed prefix.
bool isSealed(const QString &stored);

// Seals `plain` for one purpose (the column it is stored in: a sealed Password cannot be passed off as
// a Password2). False, with *error, when the key cannot be read or made.
bool seal(const QString &plain, const QString &purpose, QString *sealed, QString *error);

enum class Opened
{
    Plain,     // not sealed: *text is the stored value
    Opened,    // sealed and opened: *text is the secret
    Unreadable // sealed under another key, damaged, or no key: *text is empty
};
Opened open(const QString &stored, const QString &purpose, QString *text);

} // namespace SecretBox
} // namespace platform
