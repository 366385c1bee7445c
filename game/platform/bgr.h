#pragma once

#include <QColor>

// Colours of the window designs are written &H00BBGGRR: blue in the high byte.
inline QColor bgrColor(unsigned int bgr)
{
    return QColor(int(bgr & 0xff), int((bgr >> 8) & 0xff), int((bgr >> 16) & 0xff));
}

// The pale green of the designs' panels and headings.
inline const QColor PaleGreen(192, 255, 192);
