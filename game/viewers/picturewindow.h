#pragma once

#include "platform/twips.h"

#include <QPixmap>
#include <QSize>
#include <QWidget>

class QMenu;
class QPushButton;

// Image1: a picture at its natural size, or stretched over the whole box.
class ImageBox : public QWidget
{
    Q_OBJECT

public:
    explicit ImageBox(QWidget *parent = nullptr);

    bool isStretched() const { return m_stretch; }
    void setStretched(bool stretch);

    // The width-to-height shape the box keeps when it is scaled: the picture's natural size
    // once one is loaded, the box's designed size before.
    QSize shape() const { return m_shape; }
    void setShape(const QSize &shape);

    bool hasPicture() const { return !m_pixmap.isNull(); }
    const QPixmap &pixmap() const { return m_pixmap; }
    // With stretching off the box takes the picture's size, as a loaded picture box does.
    void setPicture(const QPixmap &pixmap);

signals:
    void rightButtonReleased();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPixmap m_pixmap;
    QSize m_shape;
    bool m_stretch = false;
};

// Form5 (the poem's picture) and Form4 (the poet's). The window's outer size is modelled as
// its client size plus the allowances the design gives for a frame and caption, whatever
// frame the window manager draws: the picture box then always fills the client area, and
// the rules that fit the window to a picture work the same with and without a frame.
class PictureWindow : public QWidget
{
    Q_OBJECT

public:
    enum class Kind { Poem, Poet };

    // Twips.
    static constexpr int WidthAllowance = 127;
    static constexpr int HeightAllowance = 421;
    static constexpr int FirstFitHeightAllowance = 412;
    static constexpr int NudgeStep = 30;
    // The same in pixels.
    static constexpr int WidthAllowancePx = Twips::toPixels(WidthAllowance);
    static constexpr int HeightAllowancePx = Twips::toPixels(HeightAllowance);

    enum class LoadResult { Loaded, Undecodable, Vanished };

    explicit PictureWindow(Kind kind, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    ImageBox *imageBox() const { return m_box; }
    QPushButton *closeButton() const { return m_close; }
    QMenu *popupMenu() const { return m_menu; }

    int outerWidth() const;
    int outerHeight() const;
    // Each change runs the resize rule, also while the window is hidden.
    void setOuterWidth(int pixels);
    void setOuterHeight(int pixels);

    // Loads `fileName` into the picture box. A picture larger than `maxNaturalSize` comes in
    // scaled down to fit it, aspect kept; an empty size sets no bound. A file that cannot be
    // decoded leaves the box as it was.
    LoadResult loadPicture(const QString &fileName, const QSize &maxNaturalSize = QSize());

    // The box takes the window's width less the allowance, its height follows the shape, and
    // in the normal state the window's height follows the box.
    void applyResizeRule();

    bool isInNormalState() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    Kind m_kind;
    ImageBox *m_box = nullptr;   // Image1
    QPushButton *m_close = nullptr; // Command1
    QMenu *m_menu = nullptr;     // MENU_4 / MENU_5
    bool m_inRule = false;
};
