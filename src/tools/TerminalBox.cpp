#include "TerminalBox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTextBlock>

namespace tools {

TerminalBox::TerminalBox(QWidget *parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A long session would otherwise keep every insertion for undo.
    document()->setUndoRedoEnabled(false);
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

void TerminalBox::appendReceived(const QByteArray &bytes)
{
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End);
    QString pending;
    pending.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        switch (c) {
        case '\r':
        case 0:
            break;
        case '\a':
            QApplication::beep();
            break;
        case '\b':
            insertAtEnd(cursor, pending);
            if (!cursor.atBlockStart())
                cursor.deletePreviousChar();
            break;
        default:
            pending.append(QChar(c));
        }
    }
    insertAtEnd(cursor, pending);
    keepNewest();
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
}

void TerminalBox::insertAtEnd(QTextCursor &cursor, QString &pending)
{
    if (pending.isEmpty())
        return;
    cursor.insertText(pending);
    pending.clear();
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
