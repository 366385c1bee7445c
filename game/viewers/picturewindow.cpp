/*
 * Shows one picture in a window that tracks an outer size, modelled as the client size plus fixed
 * allowances. ImageBox holds the pixmap. It paints the pixmap at its own size, or stretched over
 * the box. PictureWindow hosts the box, an off-screen close button and a right-click menu.
 * loadPicture decodes a file into the box. Each resize, whether from resizeEvent or from
 * setOuterWidth or setOuterHeight, runs applyResizeRule. That rule switches the box to stretched,
 * gives it the window's width, and derives its height from the stored shape. In the normal state
 * the window's height then follows the box, and m_inRule stops the rule from re-entering itself.
 */
#include "picturewindow.h"

#include "platform/twips.h"

#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

// X11 cannot make a window side longer than this; a thin picture stretched wide must not ask.
constexpr int MaxSide = 32767 - PictureWindow::HeightAllowancePx;

} // namespace

ImageBox::ImageBox(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Image1"));
}

void ImageBox::setStretched(bool stretch)
{
    // Nothing to repaint when the mode is unchanged.
    if (stretch == m_stretch)
        return;
    m_stretch = stretch;
    update();
}

void ImageBox::setShape(const QSize &shape)
{
    // An empty or negative size is ignored, so the shape keeps its last usable value and
    // applyResizeRule never divides by a zero width that came from here.
    if (shape.width() > 0 && shape.height() > 0)
        m_shape = shape;
}

void ImageBox::setPicture(const QPixmap &pixmap)
{
    m_pixmap = pixmap;
    // Once stretched, a new picture changes neither the box's geometry nor its shape; it is only
    // drawn over the current box.
    if (!m_stretch) {
        // The size in device-independent pixels: for example, an 800 x 600 pixmap with a device
        // pixel ratio of 2 gives 400 x 300.
        const QSize natural = pixmap.deviceIndependentSize().toSize();
        resize(natural);
        setShape(natural);
    }
    update();
}

void ImageBox::paintEvent(QPaintEvent *)
{
    if (m_pixmap.isNull())
        return;
    QPainter painter(this);
    if (m_stretch) {
        // Smooth filtering, since the pixmap is scaled to the box.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(rect(), m_pixmap);
    } else {
        painter.drawPixmap(0, 0, m_pixmap);
    }
}

void ImageBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton)
        emit rightButtonReleased();
    QWidget::mouseReleaseEvent(event);
}

PictureWindow::PictureWindow(Kind kind, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_kind(kind)
{
    const bool poem = kind == Kind::Poem;
    setObjectName(poem ? QStringLiteral("Form5") : QStringLiteral("Form4"));
    setWindowTitle(poem ? QStringLiteral("歌について") : QStringLiteral("作者について"));
    // The window deletes itself when closed.
    setAttribute(Qt::WA_DeleteOnClose);
    const QSize designed = poem ? Twips::size(10125, 7125) : Twips::size(8880, 6510);
    resize(designed);

    m_box = new ImageBox(this);
    // Before any picture the box fills the designed client area, and that area's proportions are
    // the shape the resize rule keeps.
    m_box->setGeometry(QRect(QPoint(0, 0), designed));
    m_box->setShape(designed);

    // Never seen: it is there so that Enter and Esc have a button to press.
    m_close = new QPushButton(QStringLiteral("終了"), this);
    m_close->setObjectName(QStringLiteral("Command1"));
    // Placed far outside the window's designed size.
    m_close->setGeometry(Twips::rect(30000, 30000, 1215, 495));
    m_close->setDefault(true);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);

    m_menu = new QMenu(this);
    m_menu->setObjectName(poem ? QStringLiteral("MENU_5") : QStringLiteral("MENU_4"));
    QAction *closeItem = m_menu->addAction(QStringLiteral("終了(&E)"));
    closeItem->setObjectName(poem ? QStringLiteral("MENU_51") : QStringLiteral("MENU_41"));
    // The menu item presses the hidden button, so every way of closing goes through that button's
    // clicked signal.
    connect(closeItem, &QAction::triggered, m_close, &QPushButton::click);
    connect(m_box, &ImageBox::rightButtonReleased, this, [this] { m_menu->popup(QCursor::pos()); });
}

int PictureWindow::outerWidth() const
{
    return width() + WidthAllowancePx;
}

int PictureWindow::outerHeight() const
{
    return height() + HeightAllowancePx;
}

void PictureWindow::setOuterWidth(int pixels)
{
    // Subtract the width allowance and clamp to 1..MaxSide; for example, setOuterWidth(0) leaves a
    // client width of 1.
    resize(std::clamp(pixels - WidthAllowancePx, 1, MaxSide), height());
    applyResizeRule();
}

void PictureWindow::setOuterHeight(int pixels)
{
    resize(width(), std::clamp(pixels - HeightAllowancePx, 1, MaxSide));
    applyResizeRule();
}

PictureWindow::LoadResult PictureWindow::loadPicture(const QString &fileName, const QSize &maxNaturalSize)
{
    const QFileInfo info(fileName);
    if (!info.exists())
        return LoadResult::Vanished;
    // A FIFO or a device under a picture's name would block the reader or never end.
    if (!info.isFile())
        return LoadResult::Undecodable;
    QImageReader reader(fileName);
    // A picture box tells the formats apart by their bytes, not by the name's extension.
    reader.setDecideFormatFromContent(true);
    // Orientation metadata is applied first, so the bound below compares the picture as it will be
    // shown.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    // A file that disappeared after the exists check still counts as Vanished; any other failed
    // read is Undecodable.
    if (image.isNull())
        return reader.error() == QImageReader::FileNotFoundError || !QFile::exists(fileName)
                   ? LoadResult::Vanished
                   : LoadResult::Undecodable;
    // For example, a 2000 x 1000 picture with a bound of 800 x 600 becomes 800 x 400.
    if (maxNaturalSize.isValid() && !maxNaturalSize.isEmpty()
        && (image.width() > maxNaturalSize.width() || image.height() > maxNaturalSize.height())) {
        image = image.scaled(maxNaturalSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    m_box->setPicture(QPixmap::fromImage(image));
    return LoadResult::Loaded;
}

void PictureWindow::applyResizeRule()
{
    // The height this rule sets brings it back once more; that pass would change nothing.
    if (m_inRule)
        return;
    // m_inRule goes back to false on every return from here.
    const QScopedValueRollback guard(m_inRule, true);

    m_box->setStretched(true);
    const QSize shape = m_box->shape();
    const int boxWidth = std::clamp(outerWidth() - WidthAllowancePx, 1, MaxSide);
    // Height from the shape's proportions: a 400 x 300 shape at a box width of 200 gives 150.
    const double scaled = std::round(double(shape.height()) * boxWidth / shape.width());
    const int boxHeight = int(std::clamp(scaled, 1.0, double(MaxSide)));
    m_box->setGeometry(0, 0, boxWidth, boxHeight);
    // Outer height = box height + the allowance: the client area is the box.
    if (isInNormalState())
        resize(width(), boxHeight);
}

bool PictureWindow::isInNormalState() const
{
    return !(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

void PictureWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Every resize, including one made by the window manager, fits the box again.
    applyResizeRule();
}

void PictureWindow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    // Return, Enter and Escape all close the window through the button; other keys go to QWidget.
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        m_close->click();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}
