// Paints the pictures the game's picture windows show, from the game's own poem table: a
// reading card with the whole poem for every poem (U<n>.JPG) and a card with a seated figure
// and the name for every poet (A<n>.JPG).
//
//   velmo_pictures <folder>
//   velmo_pictures --from <shipped folder> <folder>
//
// The build paints the set once and the package ships it; the launcher gives a player's data
// folder copies of the shipped pictures (--from), which needs no GUI and is quick, and only a
// number the shipped folder lacks (a broken install) is painted there.
//
// A picture the folder already has for a number, under any of the names the game looks
// for (U7.BMP, u7.jpg, ...), is left alone, so a player's own pictures are never covered.

#include "platform/fonts.h"
#include "poems/versetable.h"
#include "viewers/pictureviewers.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr int CardWidth = 300;
constexpr int CardHeight = 420;
constexpr int JpegQuality = 85;

const QString Mincho = QStringLiteral("ＭＳ 明朝");
const QChar Wide(0x3000);

const QColor Paper(246, 238, 216);
const QColor PaperShade(236, 224, 194);
const QColor Ink(30, 26, 22);
const QColor FrameBrown(107, 78, 46);
const QColor FrameGold(176, 138, 74);
const QColor CloudGold(201, 162, 74, 95);
const QColor Vermilion(190, 52, 36);

enum class Figure { Courtier, Lady, Monk };

struct Poet
{
    QString name;  // without the board's mark and without "■"
    Figure figure = Figure::Courtier;
    bool imperial = false;
    QColor nameColour = Ink; // the board's colours: red for the women, purple for the clerics
};

Poet poetOf(const VerseTable &verses, int index)
{
    const QString stored = verses.at(VerseTable::Poet, index);
    Poet poet;
    poet.name = stored.mid(1);
    poet.imperial = poet.name.endsWith(u'■');
    if (poet.imperial)
        poet.name.chop(1);
    const QChar mark = stored.isEmpty() ? Wide : stored.at(0);
    if (mark == u'●') {
        poet.figure = Figure::Lady;
        poet.nameColour = QColor(142, 31, 42);
    } else if (mark == u'○' || mark == u'□') {
        poet.figure = Figure::Monk;
        poet.nameColour = QColor(91, 42, 110);
    }
    return poet;
}

QString kanjiNumber(int n)
{
    static const QString digits = QStringLiteral("〇一二三四五六七八九");
    if (n == 100)
        return QStringLiteral("百");
    QString text;
    if (n >= 10) {
        if (n / 10 > 1)
            text += digits.at(n / 10);
        text += u'十';
    }
    if (n % 10)
        text += digits.at(n % 10);
    return text;
}

// Card kana carry no voicing marks: か stands for が too.
QChar unvoiced(QChar c)
{
    return QString(c).normalized(QString::NormalizationForm_D).at(0);
}

bool isKana(QChar c)
{
    return c.unicode() >= 0x3041 && c.unicode() <= 0x309F;
}

// How `written` (kanji and kana) reads as `reading` when a kana stands for itself and a
// kanji for one to four kana: the fewest kana any one kanji must stand for, or -1 when it
// cannot be read so at all.
int readingCost(QStringView written, QStringView reading)
{
    if (written.isEmpty())
        return reading.isEmpty() ? 0 : -1;
    if (reading.isEmpty())
        return -1;
    const QChar first = written.front();
    if (isKana(first))
        return unvoiced(first) == unvoiced(reading.front()) ? readingCost(written.mid(1), reading.mid(1)) : -1;
    int best = -1;
    for (int n = 1; n <= std::min<qsizetype>(4, reading.size()); ++n) {
        const int rest = readingCost(written.mid(1), reading.mid(n));
        if (rest >= 0 && (best < 0 || std::max(n, rest) < best))
            best = std::max(n, rest);
    }
    return best;
}

// Where the lower verse divides into its two phrases of seven sounds. The table writes it
// in one piece; its card kana count the sounds, and the written text is aligned to them,
// each kanji reading as few kana as it can (末の松山 reads まつ|やま, not まつやま|).
// Fifteen kana hold one phrase of eight; a phrase does not begin with a particle, which
// tells which of the two it is.
qsizetype lowerVerseBreak(const QString &written, const QString &reading)
{
    static const QString particles = QStringLiteral("のにをはがぞ");
    const QList<int> counts = reading.size() == 15 ? QList<int>{7, 8} : QList<int>{7, 6, 8};
    qsizetype fallback = -1;
    for (int sounds : counts) {
        qsizetype best = -1;
        int bestCost = 0;
        for (qsizetype at = 1; at < written.size(); ++at) {
            const int left = readingCost(QStringView(written).left(at), QStringView(reading).left(sounds));
            const int right = readingCost(QStringView(written).mid(at), QStringView(reading).mid(sounds));
            if (left >= 0 && right >= 0 && (best < 0 || std::max(left, right) < bestCost)) {
                best = at;
                bestCost = std::max(left, right);
            }
        }
        if (best < 0)
            continue;
        if (reading.size() == 15 && particles.contains(written.at(best)) && fallback < 0) {
            fallback = best;
            continue;
        }
        return best;
    }
    return fallback >= 0 ? fallback : written.size() / 2;
}

QFont minchoOfSize(qreal pixels)
{
    QFont font(Mincho);
    font.setPixelSize(std::max(1, qRound(pixels)));
    return font;
}

// One character a cell, top to bottom, each centred in its cell; a full-width space leaves
// its cell empty. The ink of a full ideograph is centred, so every character of a column
// shares one baseline offset, as on the game's own cards.
void drawColumn(QPainter &painter, const QString &text, qreal centreX, qreal top, qreal cell, qreal fontScale = 0.9)
{
    const QFont font = minchoOfSize(cell * fontScale);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const QRectF ink = metrics.tightBoundingRect(QStringLiteral("国"));
    const qreal baseline = (cell - ink.height()) / 2 - ink.top();
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == Wide)
            continue;
        const QString character = text.mid(i, 1);
        const qreal x = centreX - metrics.horizontalAdvance(character) / 2;
        painter.drawText(QPointF(x, top + i * cell + baseline), character);
    }
}

void paintPaper(QPainter &painter)
{
    QLinearGradient paper(0, 0, 0, CardHeight);
    paper.setColorAt(0, Paper);
    paper.setColorAt(1, PaperShade);
    painter.fillRect(QRect(0, 0, CardWidth, CardHeight), paper);
}

// Kasumi: bands of gold mist, the classic ornament of painted cards.
void paintMist(QPainter &painter, qreal y, bool fromLeft)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(CloudGold);
    const qreal bands[][3] = {{0.00, 0.62, 0}, {0.28, 0.50, 11}, {0.08, 0.36, 22}};
    for (const auto &band : bands) {
        const qreal left = fromLeft ? 12 + band[0] * CardWidth : CardWidth - 12 - (band[0] + band[1]) * CardWidth;
        painter.drawRoundedRect(QRectF(left, y + band[2], band[1] * CardWidth, 12), 6, 6);
    }
}

void paintFrame(QPainter &painter)
{
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(FrameBrown, 1.2));
    painter.drawRect(QRectF(6.5, 6.5, CardWidth - 13, CardHeight - 13));
    painter.setPen(QPen(FrameGold, 0.8));
    painter.drawRect(QRectF(10.5, 10.5, CardWidth - 21, CardHeight - 21));
}

// The poem number in a small vermilion seal, read top to bottom.
void paintSeal(QPainter &painter, int number, qreal centreX, qreal bottom)
{
    const QString text = kanjiNumber(number);
    const qreal cell = 11;
    const QRectF seal(centreX - 9, bottom - text.size() * cell - 8, 18, text.size() * cell + 8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Vermilion);
    painter.drawRoundedRect(seal, 2, 2);
    painter.setPen(Paper);
    drawColumn(painter, text, centreX, seal.top() + 4, cell, 0.95);
}

QImage poemCard(const VerseTable &verses, int index)
{
    QImage image(CardWidth, CardHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintPaper(painter);
    paintMist(painter, 18, false);
    paintMist(painter, CardHeight - 52, true);
    paintFrame(painter);

    // Five lines as a reading card has them: the three phrases of the upper verse, then the
    // lower verse in two, set a little lower as a calligrapher staggers them.
    QStringList columns = verses.at(VerseTable::KamiKanji, index).split(Wide, Qt::SkipEmptyParts);
    const QString lower = verses.at(VerseTable::ShimoKanji, index).trimmed().remove(Wide);
    const qsizetype at = lowerVerseBreak(lower, verses.at(VerseTable::ShimoKana, index).trimmed().remove(Wide));
    columns << lower.left(at) << lower.mid(at);
    const int upperCount = int(columns.size()) - 2;

    const qreal top = 56;
    const qreal bottom = CardHeight - 62;
    qreal cell = 30;
    for (int i = 0; i < columns.size(); ++i) {
        const qreal stagger = i >= upperCount ? 1.5 : 0;
        cell = std::min(cell, (bottom - top) / (columns.at(i).size() + stagger));
    }

    const Poet poet = poetOf(verses, index);
    const qreal nameCell = std::min<qreal>(16, (bottom - top) / poet.name.size());
    const qreal nameX = CardWidth - 34;
    painter.setPen(poet.nameColour);
    drawColumn(painter, poet.name, nameX, top - 8, nameCell);

    painter.setPen(Ink);
    const qreal pitch = cell * 1.45;
    qreal x = nameX - nameCell / 2 - 14 - cell / 2;
    for (int i = 0; i < columns.size(); ++i) {
        const qreal stagger = i >= upperCount ? 1.5 * cell : 0;
        drawColumn(painter, columns.at(i), x, top + stagger, cell);
        x -= pitch;
    }
    paintSeal(painter, index + 1, 30, CardHeight - 24);
    return image;
}

struct Palette
{
    QColor robe;
    QColor robeShade;
    QColor trim;
};

Palette paletteOf(const Poet &poet)
{
    switch (poet.figure) {
    case Figure::Lady:
        return {QColor(168, 50, 74), QColor(120, 30, 52), QColor(233, 196, 106)};
    case Figure::Monk:
        return {QColor(74, 59, 92), QColor(50, 40, 64), QColor(194, 145, 59)};
    case Figure::Courtier:
        break;
    }
    // Emperors in the yellow-brown reserved for them, courtiers in black.
    if (poet.imperial)
        return {QColor(181, 131, 58), QColor(140, 96, 38), QColor(236, 226, 200)};
    return {QColor(43, 43, 58), QColor(25, 25, 36), QColor(236, 226, 200)};
}

// A raised mat with a patterned edge, on which the imperial poets sit.
void paintDais(QPainter &painter, const QRectF &area)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(196, 184, 120));
    painter.drawRect(QRectF(area.left(), area.top(), area.width(), area.height() * 0.45));
    const QRectF edge(area.left(), area.top() + area.height() * 0.45, area.width(), area.height() * 0.55);
    painter.setBrush(QColor(250, 246, 236));
    painter.drawRect(edge);
    const qreal step = 14;
    for (qreal x = edge.left(); x < edge.right(); x += step) {
        QPainterPath diamond;
        const qreal cx = x + step / 2;
        const qreal cy = edge.center().y();
        diamond.moveTo(cx, cy - edge.height() * 0.38);
        diamond.lineTo(cx + step * 0.42, cy);
        diamond.lineTo(cx, cy + edge.height() * 0.38);
        diamond.lineTo(cx - step * 0.42, cy);
        diamond.closeSubpath();
        painter.setBrush(int(x / step) % 2 ? QColor(60, 60, 60) : Vermilion);
        painter.drawPath(diamond);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(90, 70, 40), 1));
    painter.drawRect(area);
}

QPainterPath robePath(qreal cx, qreal neckY, qreal hemY, qreal spread)
{
    QPainterPath robe;
    robe.moveTo(cx - 13, neckY);
    robe.cubicTo(cx - 40, neckY + 8, cx - 52, neckY + 30, cx - spread * 0.78, neckY + 95);
    robe.cubicTo(cx - spread, hemY - 60, cx - spread - 6, hemY - 18, cx - spread + 4, hemY);
    robe.quadTo(cx, hemY + 12, cx + spread - 4, hemY);
    robe.cubicTo(cx + spread + 6, hemY - 18, cx + spread, hemY - 60, cx + spread * 0.78, neckY + 95);
    robe.cubicTo(cx + 52, neckY + 30, cx + 40, neckY + 8, cx + 13, neckY);
    robe.closeSubpath();
    return robe;
}

void paintFigure(QPainter &painter, const Poet &poet, qreal cx, qreal headY, qreal hemY)
{
    const Palette colours = paletteOf(poet);
    const QColor skin(241, 220, 194);
    const QColor hair(24, 20, 18);
    const qreal headR = 17;
    const qreal neckY = headY + headR + 6;
    const qreal spread = 86;

    // Ground shadow, or the dais.
    if (poet.imperial) {
        paintDais(painter, QRectF(cx - spread - 14, hemY - 14, 2 * spread + 28, 34));
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(120, 100, 70, 60));
        painter.drawEllipse(QPointF(cx, hemY + 4), spread + 10, 9);
    }

    if (poet.figure == Figure::Lady) {
        // Long hair falling down the back, wider than the shoulders.
        QPainterPath long_;
        long_.moveTo(cx - headR - 3, headY);
        long_.cubicTo(cx - 40, headY + 80, cx - 46, hemY - 70, cx - 30, hemY - 6);
        long_.lineTo(cx + 30, hemY - 6);
        long_.cubicTo(cx + 46, hemY - 70, cx + 40, headY + 80, cx + headR + 3, headY);
        long_.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(hair);
        painter.drawPath(long_);
        // The layered robes show at the hem and the collar, each layer a little larger.
        const QColor layers[] = {QColor(63, 122, 91), colours.trim, QColor(107, 63, 160)};
        qreal extra = 3 * 4;
        for (const QColor &layer : layers) {
            painter.setBrush(layer);
            painter.drawPath(robePath(cx, neckY + 1, hemY + extra / 3, spread + extra));
            extra -= 4;
        }
    }

    QLinearGradient cloth(cx - spread, 0, cx + spread, 0);
    cloth.setColorAt(0, colours.robeShade);
    cloth.setColorAt(0.45, colours.robe);
    cloth.setColorAt(1, colours.robeShade);
    painter.setPen(QPen(colours.robeShade.darker(140), 1));
    painter.setBrush(cloth);
    painter.drawPath(robePath(cx, neckY, hemY, spread));

    // The folds of the sleeves.
    painter.setPen(QPen(colours.robeShade.darker(160), 1.2));
    painter.setBrush(Qt::NoBrush);
    for (int side : {-1, 1}) {
        QPainterPath fold;
        fold.moveTo(cx + side * 30, neckY + 40);
        fold.cubicTo(cx + side * 48, neckY + 90, cx + side * 62, hemY - 50, cx + side * 58, hemY - 8);
        painter.drawPath(fold);
    }

    // The collar: white under the court robe, the layers' edges on the lady.
    painter.setPen(QPen(colours.trim, 3));
    painter.drawLine(QPointF(cx - 12, neckY), QPointF(cx, neckY + 22));
    painter.drawLine(QPointF(cx + 12, neckY), QPointF(cx, neckY + 22));

    if (poet.figure == Figure::Monk) {
        // The stole worn over one shoulder, with its patchwork seams.
        QPainterPath stole;
        stole.moveTo(cx - 44, neckY + 14);
        stole.lineTo(cx - 24, neckY + 4);
        stole.lineTo(cx + 70, hemY - 36);
        stole.lineTo(cx + 44, hemY - 22);
        stole.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(colours.trim);
        painter.drawPath(stole);
        painter.setPen(QPen(colours.trim.darker(140), 1));
        for (int k = 1; k < 5; ++k) {
            const qreal t = k / 5.0;
            painter.drawLine(QPointF(cx - 44 + t * 88, neckY + 14 + t * (hemY - 36 - neckY)),
                             QPointF(cx - 24 + t * 94, neckY + 4 + t * (hemY - 26 - neckY)));
        }
    }

    // What the hands hold: a court tablet, a folding fan, or prayer beads.
    const qreal handsY = neckY + 58;
    painter.setPen(QPen(QColor(120, 100, 80), 1));
    if (poet.figure == Figure::Courtier) {
        painter.setBrush(QColor(239, 230, 207));
        painter.save();
        painter.translate(cx + 2, handsY);
        painter.rotate(-8);
        painter.drawRoundedRect(QRectF(-4.5, -44, 9, 62), 4, 4);
        painter.restore();
    } else if (poet.figure == Figure::Lady) {
        QPainterPath fan;
        fan.moveTo(cx - 6, handsY + 12);
        fan.arcTo(QRectF(cx - 6 - 44, handsY + 12 - 44, 88, 88), 70, 55);
        fan.closeSubpath();
        painter.setBrush(QColor(246, 232, 196));
        painter.drawPath(fan);
        painter.setPen(QPen(Vermilion, 1.4));
        painter.drawLine(QPointF(cx - 6, handsY + 12), QPointF(cx + 4, handsY + 42));
        painter.setPen(QPen(QColor(63, 122, 91), 1.4));
        painter.drawLine(QPointF(cx - 6, handsY + 12), QPointF(cx - 2, handsY + 46));
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(92, 50, 30));
        for (int k = 0; k < 14; ++k) {
            const qreal a = k * 2 * M_PI / 14;
            painter.drawEllipse(QPointF(cx + 12 * std::cos(a), handsY + 10 + 16 * std::sin(a)), 2.6, 2.6);
        }
    }

    // The head, and what crowns it.
    painter.setPen(QPen(QColor(140, 110, 85), 1));
    painter.setBrush(skin);
    painter.drawEllipse(QPointF(cx, headY), headR, headR * 1.08);
    painter.setPen(QPen(QColor(60, 45, 35), 1.3));
    painter.drawLine(QPointF(cx - 9, headY + 2), QPointF(cx - 4, headY + 2));
    painter.drawLine(QPointF(cx + 4, headY + 2), QPointF(cx + 9, headY + 2));
    painter.setPen(Qt::NoPen);
    if (poet.figure != Figure::Monk) {
        // Eyebrows painted high on the forehead, as the court wore them.
        painter.setBrush(QColor(50, 40, 32));
        painter.drawEllipse(QPointF(cx - 7, headY - 7), 2.6, 1.5);
        painter.drawEllipse(QPointF(cx + 7, headY - 7), 2.6, 1.5);
    }
    if (poet.figure == Figure::Lady) {
        painter.setBrush(Vermilion);
        painter.drawEllipse(QPointF(cx, headY + 10), 2.2, 1.4);
    }

    painter.setBrush(hair);
    switch (poet.figure) {
    case Figure::Courtier: {
        // The court cap: a low crown, the raised knob behind it, and the stiff tail that
        // rises from the knob and sweeps back.
        QPainterPath cap;
        cap.moveTo(cx - headR + 1, headY - 6);
        cap.cubicTo(cx - headR, headY - 26, cx + headR, headY - 26, cx + headR - 1, headY - 6);
        cap.closeSubpath();
        painter.drawPath(cap);
        painter.drawRoundedRect(QRectF(cx - 8, headY - 36, 16, 20), 6, 6);
        QPainterPath tail;
        tail.moveTo(cx - 2, headY - 34);
        tail.cubicTo(cx - 6, headY - 58, cx + 6, headY - 76, cx + 26, headY - 84);
        tail.lineTo(cx + 27, headY - 79);
        tail.cubicTo(cx + 12, headY - 70, cx + 4, headY - 56, cx + 5, headY - 34);
        tail.closeSubpath();
        painter.drawPath(tail);
        break;
    }
    case Figure::Lady: {
        QPainterPath crown;
        crown.moveTo(cx - headR - 3, headY + 10);
        crown.cubicTo(cx - headR - 4, headY - 28, cx + headR + 4, headY - 28, cx + headR + 3, headY + 10);
        crown.cubicTo(cx + headR - 4, headY - 10, cx - headR + 4, headY - 10, cx - headR - 3, headY + 10);
        painter.drawPath(crown);
        // Locks falling over the shoulders and down the front of the robes.
        for (int side : {-1, 1}) {
            QPainterPath lock;
            lock.moveTo(cx + side * (headR + 3), headY);
            lock.cubicTo(cx + side * (headR + 6), headY + 40, cx + side * 30, neckY + 60, cx + side * 34, neckY + 118);
            lock.lineTo(cx + side * 24, neckY + 112);
            lock.cubicTo(cx + side * 20, neckY + 60, cx + side * (headR - 2), headY + 40, cx + side * (headR - 3), headY + 6);
            lock.closeSubpath();
            painter.drawPath(lock);
        }
        break;
    }
    case Figure::Monk:
        // A shaven head: only a touch of shade on the crown.
        painter.setBrush(QColor(200, 178, 156, 120));
        painter.drawChord(QRectF(cx - headR, headY - headR * 1.08, 2 * headR, 2 * headR * 1.08), 30 * 16, 120 * 16);
        break;
    }
}

QImage poetCard(const VerseTable &verses, int index)
{
    QImage image(CardWidth, CardHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintPaper(painter);
    paintMist(painter, 22, true);
    paintFrame(painter);

    const Poet poet = poetOf(verses, index);
    const qreal top = 30;
    const qreal bottom = CardHeight - 80;
    const qreal cell = std::min<qreal>(36, (bottom - top) / poet.name.size());
    const qreal nameX = CardWidth - 42;
    painter.setPen(poet.nameColour);
    drawColumn(painter, poet.name, nameX, top, cell);
    paintSeal(painter, index + 1, nameX, CardHeight - 26);

    paintFigure(painter, poet, 124, 172, CardHeight - 48);
    return image;
}

// Painting needs a GUI application for the fonts and the JPEG writer; copying needs none, so
// the launcher's copy of a complete shipped set never starts one.
class CardPainter
{
public:
    CardPainter(int &argc, char **argv)
        : m_argc(argc)
        , m_argv(argv)
    {
    }

    void start()
    {
        if (m_app)
            return;
        // The cards are painted into images: no display is needed, and there may be none.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        m_app = std::make_unique<QGuiApplication>(m_argc, m_argv);
        installFontSubstitutions();
        const QString face = QFontInfo(minchoOfSize(20)).family();
        if (!face.contains(QStringLiteral("IPA"), Qt::CaseInsensitive))
            std::fprintf(stderr, "velmo_pictures: drawing with %s; install fonts-ipafont-mincho for the intended look\n",
                         qPrintable(face));
        m_verses.fill();
    }

    // The JPEG file's bytes.
    QByteArray paint(QChar prefix, int poem)
    {
        start();
        const QImage image = prefix == u'U' ? poemCard(m_verses, poem - 1) : poetCard(m_verses, poem - 1);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG", JpegQuality);
        return bytes;
    }

private:
    int &m_argc;
    char **m_argv;
    std::unique_ptr<QGuiApplication> m_app;
    VerseTable m_verses;
};

// A picture is written under a hidden name of its own and then given its name, which fails
// rather than replace a file: a picture the player put there meanwhile stays theirs, and one
// cut short never passes for a picture. It is not forced to disk as QFile::copy and QSaveFile
// would: that waits for the disk once a picture, most of a second for the set.
enum class Placed { Yes, AlreadyThere, Failed };

bool writeAll(int fd, const QByteArray &bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// 0, or -1 with errno set; file systems that cannot refuse to replace in a rename refuse in a
// hard link.
int giveNameOnce(const char *partial, const char *name)
{
    if (renameat2(AT_FDCWD, partial, AT_FDCWD, name, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL)
        return -1;
    if (link(partial, name) != 0)
        return -1;
    unlink(partial);
    return 0;
}

Placed placePicture(const QByteArray &bytes, const QString &fileName, mode_t mode)
{
    const QFileInfo target(fileName);
    const QString hidden = target.path() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX");
    QByteArray partial = QFile::encodeName(hidden);
    const QByteArray name = QFile::encodeName(fileName);

    const int fd = mkstemp(partial.data());
    bool written = fd >= 0 && writeAll(fd, bytes) && fchmod(fd, mode) == 0;
    if (fd >= 0)
        written = close(fd) == 0 && written;
    const int named = written ? giveNameOnce(partial.constData(), name.constData()) : -1;
    const int error = errno;
    if (named != 0 && fd >= 0)
        unlink(partial.constData());
    if (named == 0)
        return Placed::Yes;
    if (error == EEXIST)
        return Placed::AlreadyThere;
    std::fprintf(stderr, "velmo_pictures: cannot write %s: %s\n", qPrintable(fileName), std::strerror(error));
    return Placed::Failed;
}

// What a file created by the player's programs gets: read and write for all, less the umask.
mode_t creationMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The stems (the names up to the first dot, case-folded) the folder held when the run began.
// Every name findPictureFile can answer for a number has the stem "u7" or "a7", so a number
// whose stem is not among them has no picture; only the others are asked about, because the
// rule lists the whole folder on every miss, which for a new folder is most of the run.
class FolderStems
{
public:
    explicit FolderStems(const QString &folder)
    {
        const QDir::Filters everything = QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot;
        const QStringList names = QDir(folder).entryList(everything, QDir::NoSort);
        for (const QString &name : names)
            m_stems.insert(name.left(name.indexOf(u'.')).toCaseFolded());
    }

    bool mayHavePicture(QChar prefix, int poem) const
    {
        return m_stems.contains((prefix + QString::number(poem)).toCaseFolded());
    }

private:
    QSet<QString> m_stems;
};

// The shipped picture's bytes; empty when the shipped folder has none.
QByteArray readShipped(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString folderPath(const char *name)
{
    return QDir(QString::fromLocal8Bit(name)).absolutePath() + u'/';
}

void usage()
{
    std::fprintf(stderr,
                 "usage: velmo_pictures <folder>\n"
                 "       velmo_pictures --from <shipped folder> <folder>\n");
}

} // namespace

int main(int argc, char **argv)
{
    CardPainter painter(argc, argv);
    const bool copying = argc >= 2 && std::strcmp(argv[1], "--from") == 0;
    if (!copying)
        painter.start(); // takes Qt's own options (-platform ...) out of argv
    if (argc != (copying ? 4 : 2)) {
        usage();
        return 2;
    }
    const char *target = argv[argc - 1];
    const QString shipped = copying ? folderPath(argv[2]) : QString();

    if (!QDir().mkpath(QString::fromLocal8Bit(target))) {
        std::fprintf(stderr, "velmo_pictures: cannot make the folder %s\n", target);
        return 1;
    }
    const QString folder = folderPath(target);
    const mode_t mode = creationMode();
    const FolderStems before(folder);

    // U1.JPG last: the launcher fills the folder when U1.JPG is missing, so a run cut short
    // is finished by the next one.
    int copied = 0;
    int painted = 0;
    int kept = 0;
    bool warned = false;
    for (const QChar prefix : {QLatin1Char('A'), QLatin1Char('U')}) {
        for (int number = (prefix == u'U' ? 2 : 1); number <= VerseTable::PoemCount + (prefix == u'U'); ++number) {
            const int poem = number > VerseTable::PoemCount ? 1 : number;
            const QString name = prefix + QString::number(poem) + QStringLiteral(".JPG");
            if (before.mayHavePicture(prefix, poem) && !findPictureFile(folder, prefix, poem).isEmpty()) {
                ++kept;
                continue;
            }
            QByteArray bytes = copying ? readShipped(shipped + name) : QByteArray();
            const bool fromShipped = !bytes.isEmpty();
            if (!fromShipped) {
                if (copying && !warned) {
                    std::fprintf(stderr, "velmo_pictures: shipped pictures are missing from %s; painting them\n",
                                 qPrintable(shipped));
                    warned = true;
                }
                bytes = painter.paint(prefix, poem);
                if (bytes.isEmpty()) {
                    std::fprintf(stderr, "velmo_pictures: cannot paint %s\n", qPrintable(name));
                    return 1;
                }
            }
            switch (placePicture(bytes, folder + name, mode)) {
            case Placed::Yes:
                ++(fromShipped ? copied : painted);
                break;
            case Placed::AlreadyThere:
                ++kept;
                break;
            case Placed::Failed:
                return 1;
            }
        }
    }
    std::printf("velmo_pictures: %d pictures copied, %d painted, %d already there, in %s\n", copied, painted, kept,
                qPrintable(folder));
    return 0;
}
