#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QRect>

// A label as the window designs describe one: twips geometry, a font, colours, alignment
// and an optional single border. An invalid colour keeps the window's own.
struct LabelDesign
{
    const char *name;
    QString text;
    QRect twips;
    QFont font;
    QColor background;
    QColor foreground;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    bool border = false;
};

QLabel *addDesignLabel(QWidget *parent, const LabelDesign &design);
// The same for a label of a kind of its own, made by the caller with its parent; returns it.
QLabel *applyLabelDesign(QLabel *label, const LabelDesign &design);

// Background and text colour of any widget; an invalid colour leaves that one alone.
void setWidgetColours(QWidget *widget, const QColor &background, const QColor &foreground = QColor());
