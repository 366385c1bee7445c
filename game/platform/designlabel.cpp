/*
 * Turns window-design label descriptions into QLabels: applyLabelDesign sets text, name, the twips
 * rectangle through Twips::rect, font, alignment, zero margins and an optional plain box, then
 * colours. setWidgetColours copies the widget's palette, writes only the valid colours, and sets
 * it back.
 */
#include "designlabel.h"

#include "twips.h"

void setWidgetColours(QWidget *widget, const QColor &background, const QColor &foreground)
{
    QPalette palette = widget->palette();
    if (background.isValid()) {
        palette.setColor(QPalette::Window, background);
        // Without auto-fill a label leaves its Window colour unpainted and shows its parent's
        // background.
        widget->setAutoFillBackground(true);
    }
    if (foreground.isValid()) {
        palette.setColor(QPalette::WindowText, foreground);
        palette.setColor(QPalette::Text, foreground);
    }
    widget->setPalette(palette);
}

QLabel *addDesignLabel(QWidget *parent, const LabelDesign &design)
{
    // The new label is owned by `parent`.
    return applyLabelDesign(new QLabel(parent), design);
}

QLabel *applyLabelDesign(QLabel *label, const LabelDesign &design)
{
    label->setText(design.text);
    label->setObjectName(QLatin1String(design.name));
    label->setGeometry(Twips::rect(design.twips.x(), design.twips.y(), design.twips.width(), design.twips.height()));
    label->setFont(design.font);
    label->setAlignment(design.alignment);
    // Margins and indents would shift the text off the designed grid and clip glyphs.
    label->setMargin(0);
    label->setIndent(0);
    if (design.border)
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
    setWidgetColours(label, design.background, design.foreground);
    return label;
}
