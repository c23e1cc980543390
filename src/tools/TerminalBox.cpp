#include "TerminalBox.h"

#include <algorithm>
#include <QApplication>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTimer>

namespace tools {

TerminalBox::TerminalBox(QWidget *parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A long session would otherwise keep every insertion for undo.
    document()->setUndoRedoEnabled(false);
    // A terminal wraps a long line at any character. Looking for a word boundary instead costs a scan
    // of the rest of the line for every screen line, which froze the window for seconds on a line of
    // a few ten thousand characters without a blank.
    setWordWrapMode(QTextOption::WrapAnywhere);
    m_flushTimer = new QTimer(this);
    m_flushTimer->setSingleShot(true);
    connect(m_flushTimer, &QTimer::timeout, this, [this] { flushReceived(); });
}

bool TerminalBox::event(QEvent *event)
{
    // A read-only box would let a plain Tab move the focus before it is seen as a key.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            keyPressEvent(key);
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void TerminalBox::keyPressEvent(QKeyEvent *event)
{
    // Tab belongs to the host; Ctrl+Tab and Shift+Tab still lead out of the box.
    if (event->key() == Qt::Key_Backtab ||
        (event->key() == Qt::Key_Tab && (event->modifiers() & Qt::ControlModifier))) {
        focusNextPrevChild(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        return;
    }
    int code = -1;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        code = 13;
        break;
    case Qt::Key_Backspace:
        code = 8;
        break;
    case Qt::Key_Escape:
        code = 27;
        break;
    case Qt::Key_Tab:
        code = 9;
        break;
    default: {
        // Control with a letter or one of @ [ \ ] ^ _ is the control character, whatever text the
        // keyboard layer put into the event.
        const int key = event->key();
        const bool control = event->modifiers() & Qt::ControlModifier;
        if (control && key >= Qt::Key_At && key <= Qt::Key_Underscore) {
            code = key - Qt::Key_At;
            break;
        }
        const QString text = event->text();
        if (text.size() == 1 && text.at(0).unicode() != 127) // Delete is not a character key
            code = text.at(0).unicode() <= 255 ? text.at(0).unicode() : '?';
        else if (text.size() > 1) // a composed character
            code = '?';
        break;
    }
    }
    if (code < 0 || (event->modifiers() & Qt::AltModifier)) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    emit KeyPress(code);
}

namespace {

// The box is brought up to date at most this often while a host floods it, and never more often than
// its last update took times FlushCostFactor: the rest of the time belongs to the person.
constexpr qint64 FlushIntervalMs = 40;
constexpr qint64 FlushCostFactor = 3;

// Bytes that are not shown as themselves.
constexpr bool isSpecial(unsigned char c)
{
    return c == '\r' || c == 0 || c == '\a' || c == '\b';
}

} // namespace

void TerminalBox::appendReceived(const QByteArray &bytes)
{
    const char *data = bytes.constData();
    const qsizetype size = bytes.size();
    qsizetype p = 0;
    while (p < size) {
        // Plain text runs up to the next byte that needs care; take it in one piece.
        qsizetype end = p;
        while (end < size && !isSpecial(static_cast<unsigned char>(data[end])))
            ++end;
        if (end > p) {
            m_pending.append(QLatin1StringView(data + p, end - p));
            p = end;
        }
        if (p == size)
            break;
        switch (static_cast<unsigned char>(data[p])) {
        case '\a':
            QApplication::beep();
            break;
        case '\b': {
            // A run of backspaces is taken back at once.
            end = p + 1;
            while (end < size && data[end] == '\b')
                ++end;
            backspace(end - p);
            p = end;
            continue;
        }
        default: // carriage return and NUL show nothing
            break;
        }
        ++p;
    }
    // Only the newest part can ever show: older text that piles up between updates goes now, so
    // that memory stays bounded whatever comes without a line end.
    if (m_pending.size() > 2 * MaxCharacters) {
        m_pending.remove(0, m_pending.size() - MaxCharacters);
        m_replace = true;
        m_erase = 0;
    }
    if (m_pending.isEmpty() && m_erase == 0 && !m_replace)
        return;
    const qint64 wait = std::max(FlushIntervalMs, FlushCostFactor * m_flushCostMs);
    if (!m_sinceFlush.isValid() || m_sinceFlush.elapsed() >= wait)
        flushReceived();
    else if (!m_flushTimer->isActive())
        m_flushTimer->start(static_cast<int>(wait - m_sinceFlush.elapsed()));
}

// Takes back the last `count` characters of the line: from the pending text as far as its last line
// goes, then from the box's last line (counted, and taken off when the box is next brought up to date).
void TerminalBox::backspace(qsizetype count)
{
    if (!m_pending.isEmpty()) {
        const qsizetype lineStart = m_pending.lastIndexOf(QLatin1Char('\n')) + 1;
        const qsizetype taken = std::min(count, m_pending.size() - lineStart);
        m_pending.chop(taken);
        if (!m_pending.isEmpty())
            return;
        count -= taken;
    }
    if (m_replace || count == 0)
        return;
    const qsizetype lastLine = document()->lastBlock().length() - 1;
    m_erase = std::min(lastLine, m_erase + count);
}

void TerminalBox::flushReceived()
{
    m_flushTimer->stop();
    QElapsedTimer cost;
    cost.start();
    QTextCursor cursor = textCursor();
    if (m_replace) {
        document()->clear();
        cursor = QTextCursor(document());
    }
    cursor.movePosition(QTextCursor::End);
    if (m_erase > 0) {
        cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor,
                            static_cast<int>(m_erase));
        cursor.removeSelectedText();
    }
    if (!m_pending.isEmpty())
        cursor.insertText(m_pending);
    m_pending.clear();
    if (m_pending.capacity() > 4 * MaxCharacters)
        m_pending.squeeze();
    m_erase = 0;
    m_replace = false;
    keepNewest();
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
    m_flushCostMs = cost.elapsed();
    m_sinceFlush.start();
}

void TerminalBox::clearScreen()
{
    m_flushTimer->stop();
    m_pending.clear();
    m_erase = 0;
    m_replace = false;
    clear();
}

void TerminalBox::keepNewest()
{
    QTextDocument *doc = document();
    const int count = doc->characterCount();
    if (count <= MaxCharacters)
        return;
    int cut = count - TrimmedCharacters;
    // Cut at the start of a line when one is near, so that the box never begins with half a line.
    const QTextBlock block = doc->findBlock(cut);
    if (block.isValid() && block.position() < cut) {
        const QTextBlock next = block.next();
        if (next.isValid() && next.position() - cut < TrimmedCharacters / 2)
            cut = next.position();
    }
    QTextCursor head(doc);
    head.setPosition(cut, QTextCursor::KeepAnchor);
    head.removeSelectedText();
}

} // namespace tools
