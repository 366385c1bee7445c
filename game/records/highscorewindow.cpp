#include "highscorewindow.h"

#include "platform/bgr.h"
#include "platform/designlabel.h"
#include "platform/fonts.h"
#include "platform/twips.h"

#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace {

struct ColumnDesign
{
    int column; // the control array: Label1 .. Label5
    int left;
    int width;
    const char *heading;
    QColor headingText;
    Qt::Alignment headingAlignment;
};

const QColor Purple(192, 0, 192);

// A name cell shows the stored name with its padding, centred, so a short name sits left of
// the middle. Eighteen characters padded with spaces are often wider than the cell, and a
// plain centred label would cut the name at both ends; here the trailing spaces give way
// first, and only a name that is too wide even without them (a damaged entry in a fallback
// font) is drawn narrower. Fitting at paint time keeps it right on every screen scale and on
// paper.
class NameCell : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        drawFrame(&painter);
        const QRectF box = contentsRect();
        const QFontMetricsF metrics(font(), this);
        QString shown = text();
        while (shown.endsWith(QLatin1Char(' ')) && metrics.horizontalAdvance(shown) > box.width())
            shown.chop(1);
        if (shown.isEmpty())
            return;

        // Glyphs may reach past their advance; the ink has to stay inside the cell as well.
        const qreal advance = metrics.horizontalAdvance(shown);
        const QRectF ink = metrics.boundingRect(shown);
        const qreal from = std::min<qreal>(0, ink.left());
        const qreal to = std::max(advance, ink.right());
        qreal squeeze = 1;
        qreal x = box.left() + (box.width() - advance) / 2;
        if (to - from > box.width()) {
            squeeze = box.width() / (to - from);
            x = box.left() - from * squeeze;
        } else {
            x = std::clamp(x, box.left() - from, box.right() - to);
        }
        painter.setFont(font());
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
        painter.translate(x, 0);
        painter.scale(squeeze, 1);
        painter.drawText(QRectF(0, box.top(), to, box.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, shown);
    }
};

} // namespace

HighScoreWindow::HighScoreWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("成績優秀者"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(Twips::size(7335, 3945));

    const QString mincho = FontName::Mincho;
    addDesignLabel(this, {"Label6", QString(), {120, 120, 7095, 495}, font(), QColor(0, 0, 255), QColor()});
    addDesignLabel(this, {"Label7", QStringLiteral("百人一首かるたとりゲーム 成績優秀者"), {180, 180, 6975, 375},
                          designFont(mincho, 18), QColor(192, 255, 255), QColor(), Qt::AlignCenter});

    const ColumnDesign columns[] = {
        {5, 120, 375, "", Purple, Qt::AlignCenter},
        {1, 480, 2055, "氏　　名", QColor(0, 0, 255), Qt::AlignCenter},
        {2, 2520, 1215, "お手つき数", Purple, Qt::AlignCenter},
        {3, 3720, 1815, "平均タイム（秒)", Qt::black, Qt::AlignRight | Qt::AlignVCenter},
        {4, 5520, 1695, "日　　付", Qt::black, Qt::AlignCenter},
    };
    const QFont cellFont = designFont(mincho, 11.25);
    static const char *const ranks[RowCount] = {"１", "２", "３", "４", "５", "６", "７", "８", "９", "10"};
    for (const ColumnDesign &c : columns) {
        for (int k = 0; k <= RowCount; ++k) {
            const QByteArray name = QByteArray("Label") + QByteArray::number(c.column) + '_' + QByteArray::number(k);
            const bool heading = k == 0;
            const bool rank = c.column == 5;
            LabelDesign cell{name.constData(),
                             heading ? QString::fromUtf8(c.heading) : rank ? QString::fromUtf8(ranks[k - 1]) : QString(),
                             {c.left, 720 + 240 * k, c.width, 255},
                             heading && rank ? designFont(FontName::PGothic, 11.25) : cellFont,
                             heading ? PaleGreen : rank ? QColor(192, 255, 255) : QColor(Qt::white),
                             heading ? c.headingText : rank ? QColor(0, 0, 192) : QColor(Qt::black),
                             heading ? c.headingAlignment : Qt::AlignCenter,
                             true};
            const bool nameCell = c.column == 1 && !heading;
            m_cells[c.column][k] = nameCell ? applyLabelDesign(new NameCell(this), cell) : addDesignLabel(this, cell);
        }
    }

    const QFont buttonFont = designFont(mincho, 9);
    m_reset = new QPushButton(QStringLiteral("初期化"), this);
    m_reset->setObjectName(QStringLiteral("Command2"));
    m_reset->setGeometry(Twips::rect(120, 3480, 735, 375));
    m_reset->setFont(buttonFont);
    m_close = new QPushButton(QStringLiteral("閉じる"), this);
    m_close->setObjectName(QStringLiteral("Command1"));
    m_close->setGeometry(Twips::rect(6480, 3480, 735, 375));
    m_close->setFont(buttonFont);

    m_menu = new QMenu(QStringLiteral("ポップアップ３"), this);
    m_menu->setObjectName(QStringLiteral("MENU_3"));
    QAction *closeItem = m_menu->addAction(QStringLiteral("閉じる(&E)"));
    closeItem->setObjectName(QStringLiteral("MENU_31"));
    QAction *resetItem = m_menu->addAction(QStringLiteral("初期化(&R)"));
    resetItem->setObjectName(QStringLiteral("MENU_32"));
    connect(closeItem, &QAction::triggered, m_close, &QPushButton::click);
    connect(resetItem, &QAction::triggered, m_reset, &QPushButton::click);

    connect(m_close, &QPushButton::clicked, this, &HighScoreWindow::closeRequested);
    connect(m_reset, &QPushButton::clicked, this, &HighScoreWindow::resetRequested);
}

void HighScoreWindow::setRow(int row, const QString &name, const QString &faults, const QString &time,
                             const QString &date)
{
    if (row < 1 || row > RowCount)
        return;
    m_cells[1][row]->setText(name);
    m_cells[2][row]->setText(faults);
    m_cells[3][row]->setText(time);
    m_cells[4][row]->setText(date);
}

QString HighScoreWindow::cellText(int column, int row) const
{
    return m_cells[column][row]->text();
}

void HighScoreWindow::setPrintLook(bool forPrinting)
{
    setWidgetColours(this, forPrinting ? QColor(Qt::white) : QColor(128, 128, 128));
    m_close->setVisible(!forPrinting);
    m_reset->setVisible(!forPrinting);
}

// Labels pass their mouse events on, so this covers the background, the band, the title
// and every cell of the table; the buttons keep theirs.
void HighScoreWindow::mouseReleaseEvent(QMouseEvent *event)
{
    // Buttons pass on a right release too; only the background and the labels pop up the menu.
    QWidget *under = childAt(event->position().toPoint());
    if (event->button() == Qt::RightButton && (!under || qobject_cast<QLabel *>(under)))
        m_menu->popup(QCursor::pos());
    QWidget::mouseReleaseEvent(event);
}
