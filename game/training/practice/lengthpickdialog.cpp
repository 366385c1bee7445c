/*
 * Lets the player pick which 決まり字 lengths to practise, with one check box per length, each
 * captioned with how many poems have it. The constructor counts the poems of each length from the
 * table once into m_counts. It checks the boxes given in `lengths` and then calls updateTotal().
 * Each toggle reruns updateTotal(), which sums the counts of the checked lengths and enables OK
 * only while that sum is above zero; chosenLengths() reads the boxes.
 */
#include "training/practice/lengthpickdialog.h"

#include "poems/kimariji.h"
#include "platform/fonts.h"
#include "training/poemcell.h"
#include "poems/versetable.h"
#include "training/look.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using Look::Gothic;

QString lengthCaption(int length, int count)
{
    // A length held by 7 poems gets its name followed by （7首）.
    return KimarijiTable::lengthName(length) + QStringLiteral("（%1首）").arg(count);
}

} // namespace

LengthPickDialog::LengthPickDialog(const KimarijiTable &kimariji, const QList<int> &lengths, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("LengthPickDialog"));
    setWindowTitle(QStringLiteral("決まり字の字数で選ぶ"));
    setFont(designFont(Gothic, 9));

    for (int p = 0; p < VerseTable::PoemCount; ++p) {
        const int length = kimariji.length(p);
        // A length outside 1..LongestLength is not counted.
        if (length >= 1 && length <= KimarijiTable::LongestLength)
            ++m_counts[length - 1];
    }

    auto *layout = new QVBoxLayout(this);
    // The dialog takes exactly its content's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(16, 14, 16, 12);
    layout->setSpacing(8);

    auto *caption = new QLabel(QStringLiteral("出題する札を、決まり字の字数で選んでください。\nいくつでも組み合わせられます。"), this);
    caption->setObjectName(QStringLiteral("caption"));
    layout->addWidget(caption);
    layout->addSpacing(2);

    auto *boxes = new QVBoxLayout;
    boxes->setContentsMargins(12, 0, 0, 0);
    boxes->setSpacing(6);
    const QFont boxFont = designFont(Gothic, 10.5);
    for (int length = 1; length <= KimarijiTable::LongestLength; ++length) {
        auto *box = new QCheckBox(lengthCaption(length, m_counts[length - 1]), this);
        box->setObjectName(QStringLiteral("lengthBox%1").arg(length));
        box->setFont(boxFont);
        // Boxes are checked before they are connected, so no update runs per box; a length in
        // `lengths` outside the range simply has no box.
        box->setChecked(lengths.contains(length));
        connect(box, &QCheckBox::toggled, this, &LengthPickDialog::updateTotal);
        boxes->addWidget(box);
        m_boxes[length - 1] = box;
    }
    layout->addLayout(boxes);

    auto *rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    layout->addWidget(rule);

    // The longest text is the prompt, so the label fits both of its messages.
    m_total = addChoiceCount(this, layout, boxFont, QStringLiteral("字数を一つ以上選んでください。"),
                             QStringLiteral("totalLabel"));
    m_buttons = addOkCancel(this, layout);

    // Sets the first total and OK state, since the boxes were checked before they were connected.
    updateTotal();
}

QList<int> LengthPickDialog::chosenLengths() const
{
    QList<int> chosen;
    for (int length = 1; length <= KimarijiTable::LongestLength; ++length) {
        if (m_boxes[length - 1]->isChecked())
            chosen << length;
    }
    return chosen;
}

QCheckBox *LengthPickDialog::lengthBox(int length) const
{
    // An out-of-range length gives nullptr.
    return length >= 1 && length <= KimarijiTable::LongestLength ? m_boxes[length - 1] : nullptr;
}

QPushButton *LengthPickDialog::okButton() const
{
    return m_buttons->button(QDialogButtonBox::Ok);
}

void LengthPickDialog::updateTotal()
{
    const QList<int> chosen = chosenLengths();
    int total = 0;
    // With lengths of 3 and 5 poems checked, the label reads 合わせて 8首.
    for (int length : chosen)
        total += m_counts[length - 1];
    m_total->setText(chosen.isEmpty() ? QStringLiteral("字数を一つ以上選んでください。")
                                      : QStringLiteral("合わせて %1首").arg(total));
    // A game needs a poem to ask.
    okButton()->setEnabled(total > 0);
}
