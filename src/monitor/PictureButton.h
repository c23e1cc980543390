#pragma once

#include <QPixmap>
#include <QPushButton>
#include <QString>

namespace monitor {

// The program's one picture button: a raised grey face with its word drawn on it (and, when the button
// has an icon, a small picture before the word), sunken while pressed. The word is part of the picture,
// not a caption: the button's text stays empty unless a caption is set, which then is the word. The
// word is the accessible name (set it anew with a caption), so assistive technology reads it and can
// press the button; the keyboard reaches it with Tab and presses it with Space, Enter or Return.
class PictureButton : public QPushButton
{
    Q_OBJECT

public:
    PictureButton(const QString &word, QWidget *parent);
    // The word the picture shows (the caption, if one is set, without its mnemonic marker).
    QString word() const;
    QSize sizeHint() const override;

    // The face as a picture: `word` on a raised grey face of `size` pixels (sunken when `down`).
    static QPixmap face(const QString &word, const QSize &size, const QPixmap &mark = {}, bool down = false,
                        bool enabled = true);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_word;
};

// A picture button named `objectName` at `geometry` (pixels) showing `word`.
PictureButton *makePictureButton(const QString &objectName, const QString &word, const QRect &geometry,
                                 QWidget *parent);

// A banner strip: `title` in large bold italic letters on a shading from dark blue to the panel grey.
QPixmap bannerPicture(const QString &title, const QSize &size);

} // namespace monitor
