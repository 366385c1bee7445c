#include "training/poemcell.h"

#include "poems/kimariji.h"
#include "platform/fonts.h"
#include "poems/versetable.h"
#include "training/look.h"

#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

using Look::Gothic;

// The 決まり字 is drawn this large when it fits; the six-sound ones are drawn smaller, but
// never below the smallest size, and the cells are made wide enough for that.
constexpr int KimarijiPixels = 18;
constexpr int SmallestKimarijiPixels = 12;

QFont kimarijiFont(int pixels)
{
    return designFont(Gothic, pixels * 72.0 / 96.0);
}

// Kana and digits keep their ink inside their advance, and a cell's padding leaves room for
// a fallback font whose glyphs reach a little past it. Measuring the ink of a hundred texts
// would load every glyph's outline and make a grid slow to open.
qreal advance(const QFont &font, const QString &text)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

} // namespace

QLabel *addChoiceCount(QWidget *dialog, QBoxLayout *layout, const QFont &font, const QString &longestText,
                       const QString &name)
{
    auto *label = new QLabel(dialog);
    label->setObjectName(name);
    label->setFont(font);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setMinimumWidth(QFontMetrics(font).horizontalAdvance(longestText) + 4);
    layout->addWidget(label);
    return label;
}

QDialogButtonBox *addOkCancel(QDialog *dialog, QBoxLayout *layout)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->setObjectName(QStringLiteral("buttons"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addSpacing(4);
    layout->addWidget(buttons);
    return buttons;
}

PoemCellLayout PoemCellLayout::measure(const KimarijiTable &kimariji, qreal topLineExtra)
{
    PoemCellLayout layout;
    layout.numberFont = designFont(Gothic, 9);
    const QFontMetricsF numberMetrics(layout.numberFont);
    const QFontMetricsF largeMetrics(kimarijiFont(KimarijiPixels));
    const QFontMetricsF smallestMetrics(kimarijiFont(SmallestKimarijiPixels));
    qreal width = advance(layout.numberFont, QStringLiteral("100")) + topLineExtra;
    for (int p = 0; p < VerseTable::PoemCount; ++p) {
        const QFontMetricsF &metrics = kimariji.length(p) <= 4 ? largeMetrics : smallestMetrics;
        width = std::max(width, metrics.horizontalAdvance(kimariji.kimariji(p)));
    }
    layout.contentWidth = std::ceil(width);
    layout.numberBaseline = Padding + numberMetrics.ascent();
    layout.kimarijiTop = Padding + numberMetrics.ascent() + numberMetrics.descent();
    layout.kimarijiHeight = largeMetrics.ascent() + largeMetrics.descent() + 2;
    layout.size = QSize(int(layout.contentWidth) + 2 * Padding,
                        int(std::ceil(layout.kimarijiTop + layout.kimarijiHeight)) + Padding);
    return layout;
}

PoemCell::PoemCell(int poemIndex, const QString &kimariji, const PoemCellLayout &layout, QWidget *parent)
    : QAbstractButton(parent)
    , m_number(QString::number(poemIndex + 1))
    , m_kimariji(kimariji)
    , m_layout(layout)
{
    setObjectName(QStringLiteral("poemCell%1").arg(poemIndex + 1));
    setText(m_number + u' ' + m_kimariji);
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(layout.size);
    // The largest size up to the design's at which the whole 決まり字 fits the cell.
    int pixels = KimarijiPixels;
    while (pixels > SmallestKimarijiPixels && advance(kimarijiFont(pixels), m_kimariji) > layout.contentWidth)
        --pixels;
    m_font = kimarijiFont(pixels);
    m_kimarijiWidth = advance(m_font, m_kimariji);
}

void PoemCell::paintLabel(QPainter &painter, const QColor &ink) const
{
    painter.save();
    painter.setPen(ink);
    painter.setFont(m_layout.numberFont);
    painter.drawText(QPointF(PoemCellLayout::Padding, m_layout.numberBaseline), m_number);

    painter.setFont(m_font);
    const QFontMetricsF metrics(m_font);
    const qreal x = (width() - m_kimarijiWidth) / 2;
    const qreal baseline = m_layout.kimarijiTop + (m_layout.kimarijiHeight - metrics.ascent() - metrics.descent()) / 2
                           + metrics.ascent();
    painter.drawText(QPointF(x, baseline), m_kimariji);
    painter.restore();
}
