#pragma once

#include <QElapsedTimer>
#include <QPlainTextEdit>

class QTimer;

namespace tools {

// The telnet client's terminal: a read-only text box that shows what the server sends and hands
// every character key to its owner instead of showing it. Arrow and page keys still move around in
// the text, and text can be selected and copied.
class TerminalBox final : public QPlainTextEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TerminalBox)

public:
    // The box keeps the newest part of what it was given: once it holds more than MaxCharacters, the
    // oldest lines go, leaving about TrimmedCharacters.
    static constexpr int MaxCharacters = 64 * 1024;
    static constexpr int TrimmedCharacters = 48 * 1024;

    explicit TerminalBox(QWidget *parent);

    // Puts received bytes (0 to 255 each, one character per byte) at the end of the box, wherever
    // the caret stands, and leaves the caret at the end. Line feeds start a new line; carriage
    // returns and NUL bytes show nothing; backspace takes back the last character of the line; bell
    // beeps.
    //
    // Whatever the host sends, the window stays responsive: the bytes are worked into a bounded
    // tail in memory at once, and the box takes that tail at most every few tens of milliseconds
    // (at once when it has been quiet), so a flood costs the box one bounded change per interval.
    void appendReceived(const QByteArray &bytes);
    // Shows what has been received and not shown yet, now.
    void flushReceived();
    // Empties the box, and drops what has been received and not shown yet.
    void clearScreen();

signals:
    // A character key: its code, 0 to 255 (Enter is 13, Backspace 8, Escape 27, Ctrl+letter 1 to 26;
    // a character outside Latin-1 is "?").
    void KeyPress(int keyAscii);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void backspace(qsizetype count);
    void keepNewest();

    // Received and not shown yet: m_erase characters to take off the end of the box's last line,
    // then m_pending to add. m_replace: the pending text alone is newer than all the box keeps.
    QString m_pending;
    qsizetype m_erase = 0;
    bool m_replace = false;
    QTimer *m_flushTimer;
    QElapsedTimer m_sinceFlush;
    qint64 m_flushCostMs = 0;
};

} // namespace tools
