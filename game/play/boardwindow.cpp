#include "boardwindow.h"

#include "game.h"
#include "platform/bgr.h"
#include "platform/designlabel.h"
#include "platform/fonts.h"
#include "platform/twips.h"
#include "verticaltext.h"

#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

namespace {

const QColor BoardGrey(192, 192, 192);
const QColor ShadowGrey(128, 128, 128);
const QColor FrameGreen(0, 128, 0);
const QColor TitleCyan(0, 192, 192);
const QColor StripTeal(0, 128, 128);
const QColor LightYellow(255, 255, 192);
const QColor LightCyan(192, 255, 255);
const QColor Blue(0, 0, 255);
const QColor Magenta(255, 0, 255);
const QColor Yellow(255, 255, 0);
// The pick's feedback: a highlighter behind the 決まり字 that differs from the strip's pale
// green in lightness as well as hue, and figures in a blue darker than the tags'.
const QColor MarkPeach(255, 190, 130);
const QColor DeepBlue(0, 0, 160);

// Label38's place in the design; the game moves only its top and height.
constexpr int PoetLeft = 8760;
constexpr int PoetWidth = 360;

struct CardDesign
{
    int left, top;
    const char *frame, *rightShadow, *bottomShadow, *tag;
    const char *digit;
};

// Numbered column by column from the right, top row first. The frames lie 60 twips outside
// their cards, the shadows below and right of the frames, the tags right of the frames.
constexpr CardDesign Cards[BoardWindow::CardCount] = {
    {6180, 900, "Label29_0", "Label10_0", "Label9_0", "Label11", "１"},
    {6180, 3180, "Label13", "Label14", "Label15", "Label12", "２"},
    {4380, 900, "Label18", "Label17", "Label16", "Label30", "３"},
    {4380, 3180, "Label21", "Label20", "Label19", "Label31", "４"},
    {2580, 900, "Label24", "Label23", "Label22", "Label32", "５"},
    {2580, 3180, "Label29_1", "Label10_1", "Label9_1", "Label33", "６"},
    {780, 900, "Label29_2", "Label10_2", "Label9_2", "Label34", "７"},
    {780, 3180, "Label29_3", "Label10_3", "Label9_3", "Label35", "８"},
};
constexpr int CardWidth = 1215;
constexpr int CardHeight = 1695;

} // namespace

BoardWindow::BoardWindow(Game *game, QWidget *parent)
    : QWidget(parent)
    , m_game(game)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("百人一首かるたとりゲーム"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(Twips::size(9555, 5790));
    setWidgetColours(this, BoardGrey);

    // Creation order is drawing order: shadows and frames go first so cards and text cover them.
    buildButtons();
    buildTitle();
    buildCards();
    buildStrip();
    buildCounters();
    buildFeedback();
    buildMenu();

    // Keys reach the board's handler before the control that has the focus.
    installEventFilter(this);
    m_start->installEventFilter(this);
    m_end->installEventFilter(this);
    m_start->setFocus();
}

void BoardWindow::buildButtons()
{
    // Command1 is created first, so it is first in the tab order and holds the focus.
    m_start = new QPushButton(QStringLiteral("開始"), this);
    m_start->setObjectName(QStringLiteral("Command1"));
    m_start->setGeometry(Twips::rect(0, 120, 615, 300));
    m_start->setFont(designFont(FontName::PMincho, 9));
    connect(m_start, &QPushButton::clicked, this, &BoardWindow::startClicked);

    m_end = new QPushButton(QStringLiteral("終了"), this);
    m_end->setObjectName(QStringLiteral("Command2"));
    m_end->setGeometry(Twips::rect(0, 5280, 615, 300));
    m_end->setFont(designFont(FontName::PMincho, 9));
    connect(m_end, &QPushButton::clicked, this, &BoardWindow::endClicked);
}

QLabel *BoardWindow::addLabel(const LabelDesign &design)
{
    QLabel *label = addDesignLabel(this, design);
    onClick(label, [this] { pressStartIfIdle(); });
    return label;
}

void BoardWindow::buildTitle()
{
    addLabel({"Label3", {}, {2040, 600, 4815, 135}, {}, ShadowGrey, {}});
    addLabel({"Label4", {}, {6720, 240, 135, 375}, {}, ShadowGrey, {}});
    addLabel({"Label1", QStringLiteral("百　人　一　首　"), {1940, 120, 4815, 495}, designFont(FontName::Mincho, 20.25),
              TitleCyan, Qt::white, Qt::AlignHCenter | Qt::AlignTop});
    QLabel *version = addLabel({"Label2", QStringLiteral("Ver.2.0"), {5880, 360, 855, 255}, designFont(FontName::PGothic, 12),
                                TitleCyan, Qt::white});
    onClick(version, {}); // the version mark has no click behaviour
}

void BoardWindow::buildCards()
{
    for (int k = 0; k < CardCount; ++k) {
        const CardDesign &d = Cards[k];
        addLabel({d.rightShadow, {}, {d.left + 1260, d.top + 60, 135, CardHeight}, {}, ShadowGrey, {}});
        addLabel({d.bottomShadow, {}, {d.left + 60, d.top + 1740, 1335, 135}, {}, ShadowGrey, {}});
        addLabel({d.frame, {}, {d.left - 60, d.top - 60, 1335, 1815}, {}, FrameGreen, {}});

        const bool tall = k == 4 || k == 5; // the tags of cards 5 and 6
        // The digit's advance can be wider than the tag; centred, its ink stays inside.
        addLabel({d.tag, QString::fromUtf8(d.digit), {d.left + 1420, d.top - 60, 135, tall ? 375 : 255},
                  designFont(FontName::PGothic, 9), BoardGrey, Blue, Qt::AlignHCenter | Qt::AlignTop});

        auto *card = new VerticalText(this);
        card->setObjectName(QStringLiteral("Label0%1").arg(k + 1));
        card->setGeometry(Twips::rect(d.left, d.top, CardWidth, CardHeight));
        card->setFont(designFont(FontName::Mincho, 15.75));
        card->setCharactersPerRow(3);
        card->setAlignment(Qt::AlignCenter);
        setWidgetColours(card, Qt::white, Blue);
        const int cardNumber = k + 1;
        onClick(card, [this, cardNumber] {
            if (m_game)
                m_game->cardClicked(cardNumber);
        });
        m_cards[k] = card;
    }
}

void BoardWindow::buildStrip()
{
    addLabel({"Label8", {}, {8520, 240, 135, 5175}, {}, ShadowGrey, {}});
    addLabel({"Label7", {}, {8160, 5280, 495, 135}, {}, ShadowGrey, {}});
    QLabel *frame = addLabel({"Label28", {}, {8040, 90, 495, 5205}, {}, StripTeal, {}});
    QLabel *panel = addLabel({"Label36", {}, {8100, 150, 375, 5085}, {}, PaleGreen, {}});
    onClick(frame, [this] { requestPoemPicture(); });
    onClick(panel, [this] { requestPoemPicture(); });

    m_upperVerse = new VerticalText(this);
    m_upperVerse->setObjectName(QStringLiteral("Label09"));
    m_upperVerse->setGeometry(Twips::rect(8160, 180, 255, 5055));
    m_upperVerse->setFont(designFont(FontName::Mincho, 12));
    setWidgetColours(m_upperVerse, PaleGreen); // text in the system's window-text colour
    onClick(m_upperVerse, [this] { requestPoemPicture(); });

    auto *heading = new VerticalText(this);
    heading->setObjectName(QStringLiteral("Label25"));
    heading->setGeometry(Twips::rect(8700, 150, 255, 615));
    heading->setFont(designFont(FontName::Mincho, 9));
    heading->setText(QStringLiteral("上の句"));
    setWidgetColours(heading, BoardGrey, Yellow);
    onClick(heading, [this] { pressStartIfIdle(); });

    m_poet = new VerticalText(this);
    m_poet->setObjectName(QStringLiteral("Label38"));
    m_poet->setGeometry(Twips::rect(PoetLeft, 3360, PoetWidth, 2235));
    m_poet->setFont(designFont(FontName::Mincho, 12));
    m_poet->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_poet->setBorder(true);
    setWidgetColours(m_poet, LightYellow, Qt::black);
    m_poet->hide();
    onClick(m_poet, [this] {
        if (isPoetVisible())
            emit poetPictureRequested();
    });
}

void BoardWindow::buildCounters()
{
    const QFont small = designFont(FontName::PGothic, 9);
    const QFont large = designFont(FontName::PGothic, 12);
    const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignTop;
    addLabel({"Label26", QStringLiteral("第"), {9120, 120, 255, 255}, small, BoardGrey, Blue});
    m_questionNumber = addLabel({"Label47", {}, {9050, 360, 335, 255}, large, BoardGrey, Blue, centred});
    addLabel({"Label27", QStringLiteral("問"), {9120, 650, 255, 255}, small, BoardGrey, Blue});

    addLabel({"Label5", QStringLiteral("おてつき"), {7080, 5520, 735, 255}, designFont(FontName::Mincho, 9), BoardGrey, Magenta});
    m_faultCount = addLabel({"Label48", {}, {7850, 5460, 400, 255}, large, BoardGrey, {}, centred});
    addLabel({"Label6", QStringLiteral("回"), {8250, 5520, 255, 255}, small, BoardGrey, Magenta, centred});

    m_message = addLabel({"Label37", {}, {1080, 5250, 6015, 255}, designFont(FontName::PGothic, 9.75), LightCyan, {},
                          centred, true});
}

void BoardWindow::buildMenu()
{
    // Never in a menu bar: the board only pops it up.
    m_menu = new QMenu(QStringLiteral("システム"), this);
    m_menu->setObjectName(QStringLiteral("menu_1"));
    QAction *start = m_menu->addAction(QStringLiteral("開始(&B)"), m_start, &QPushButton::click);
    start->setObjectName(QStringLiteral("menu_11"));
    QAction *end = m_menu->addAction(QStringLiteral("終了(&G)"), m_end, &QPushButton::click);
    end->setObjectName(QStringLiteral("menu_12"));
    m_menu->addSeparator()->setObjectName(QStringLiteral("menu_13"));
    QAction *reset = m_menu->addAction(QStringLiteral("ゲームリセット(&R)"), this, [this] {
        if (m_game)
            m_game->openNewGame();
    });
    reset->setObjectName(QStringLiteral("menu_14"));
}

void BoardWindow::onClick(QWidget *widget, std::function<void()> handler)
{
    // Every label takes its own mouse events, even without a click of its own, so that only
    // the bare background starts a question or pops the menu up.
    if (!m_clickHandlers.contains(widget))
        widget->installEventFilter(this);
    m_clickHandlers.insert(widget, std::move(handler));
}

void BoardWindow::setCardFace(int position, const QString &face)
{
    m_cards.at(position)->setText(face);
}

void BoardWindow::setCardColour(int position, const QColor &colour)
{
    setWidgetColours(m_cards.at(position), colour);
}

void BoardWindow::setUpperVerse(const QString &text)
{
    if (text != m_upperVerse->text())
        clearPickFeedback();
    m_upperVerse->setText(text);
}

void BoardWindow::showPoet(const QString &caption, const QColor &colour)
{
    m_poet->setText(caption);
    setWidgetColours(m_poet, {}, colour);
    m_poet->show();
}

void BoardWindow::setPoetPlacement(int topTwips, int heightTwips)
{
    m_poet->setGeometry(Twips::rect(PoetLeft, topTwips, PoetWidth, heightTwips));
}

void BoardWindow::hidePoet()
{
    m_poet->hide();
}

bool BoardWindow::isPoetVisible() const
{
    return !m_poet->isHidden();
}

void BoardWindow::setQuestionNumber(int number)
{
    m_questionNumber->setText(QString::number(number));
}

void BoardWindow::setFaultCount(int count)
{
    m_faultCount->setText(QString::number(count));
}

void BoardWindow::setMessage(const QString &text)
{
    if (text != m_message->text())
        clearPickFeedback();
    m_message->setText(text);
}

void BoardWindow::buildFeedback()
{
    // The gap between the two rows of cards is the one strip of the board that no element
    // of the design uses; the line stays inside it, clear of the shadows and the tags.
    m_feedback = addLabel({"PickFeedback", {}, {720, 2790, 6855, 315}, designFont(FontName::PGothic, 9), BoardGrey, DeepBlue,
                           Qt::AlignCenter});
    m_feedback->hide();
    // Below the cards, left of the false-touch count: the row the design leaves empty.
    m_practiceSet = addLabel({"PracticeSet", {}, {720, 5535, 6240, 240}, designFont(FontName::PGothic, 9), BoardGrey, DeepBlue,
                              Qt::AlignLeft | Qt::AlignVCenter});
    m_practiceSet->setTextFormat(Qt::PlainText);
    m_practiceSet->hide();
}

void BoardWindow::setPracticeSet(const QString &name)
{
    m_practiceSet->setText(name.isEmpty() ? QString() : QStringLiteral("出題範囲：") + name);
    m_practiceSet->setVisible(!name.isEmpty());
}

void BoardWindow::showPickFeedback(int kimarijiLength, int decidingCharacter, const QString &text)
{
    m_upperVerse->setMarked(kimarijiLength, MarkPeach);
    m_upperVerse->setFramed(decidingCharacter - 1, DeepBlue);
    m_feedback->setText(text);
    m_feedback->show();
}

void BoardWindow::clearPickFeedback()
{
    m_upperVerse->setMarked(0);
    m_upperVerse->setFramed(-1);
    m_feedback->hide();
    m_feedback->clear();
}

void BoardWindow::closeFromGame()
{
    m_stopping = true;
    close();
}

bool BoardWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress)
        return handleKey(watched, static_cast<QKeyEvent *>(event));
    auto *widget = qobject_cast<QWidget *>(watched);
    if (widget && m_clickHandlers.contains(widget))
        return handleLabelMouse(widget, event);
    return QWidget::eventFilter(watched, event);
}

bool BoardWindow::handleKey(QObject *watched, QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        m_end->click();
        return true;
    }
    // Outside a dialog a push button ignores Enter; the player expects it to press the
    // button that has the focus, as Space does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        QPushButton *focused = watched == m_start ? m_start : watched == m_end ? m_end : nullptr;
        if (!focused)
            return false;
        focused->click();
        return true;
    }
    const QString text = event->text();
    if (text.size() != 1)
        return false;
    const QChar key = text.at(0);
    if (key >= QLatin1Char('1') && key <= QLatin1Char('8')) {
        if (m_game)
            m_game->digitPressed(key.digitValue());
        return true;
    }
    if (!isPoetVisible())
        return false;
    if (key == QLatin1Char('a') || key == QLatin1Char('A')) {
        emit poetPictureRequested();
        return true;
    }
    if (key == QLatin1Char('u') || key == QLatin1Char('U')) {
        emit poemPictureRequested();
        return true;
    }
    return false;
}

bool BoardWindow::handleLabelMouse(QWidget *widget, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        m_pressedLabel = mouse->button() == Qt::LeftButton ? widget : nullptr;
        break;
    }
    case QEvent::MouseButtonDblClick:
        // The second press of a double click is no click: a quick double click on a card
        // before Start starts the question without also picking the card.
        m_pressedLabel = nullptr;
        break;
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const bool click = mouse->button() == Qt::LeftButton && m_pressedLabel == widget
                           && widget->rect().contains(mouse->position().toPoint());
        m_pressedLabel = nullptr;
        if (click) {
            if (const auto handler = m_clickHandlers.value(widget))
                handler();
        }
        break;
    }
    case QEvent::MouseMove:
        break;
    default:
        return false;
    }
    event->accept();
    return true;
}

void BoardWindow::mousePressEvent(QMouseEvent *event)
{
    // Also reached by presses a button ignores; those are not on the background.
    if (event->button() == Qt::LeftButton && !childAt(event->position().toPoint()))
        m_start->click();
}

void BoardWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton && !childAt(event->position().toPoint()))
        m_menu->popup(QCursor::pos());
}

void BoardWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (m_closed)
        return;
    if (!m_stopping) {
        m_stopping = true;
        if (m_game)
            m_game->stopGame();
    }
    m_closed = true;
    emit closed();
}

void BoardWindow::startClicked()
{
    if (m_game)
        m_game->Start();
}

void BoardWindow::endClicked()
{
    // The game closes the board as it stops; close it here only if it did not.
    m_stopping = true;
    if (m_game)
        m_game->stopGame();
    if (!m_closed)
        close();
}

void BoardWindow::pressStartIfIdle()
{
    if (m_game)
        m_game->PressStartIfIdle();
}

void BoardWindow::requestPoemPicture()
{
    if (isPoetVisible())
        emit poemPictureRequested();
}
