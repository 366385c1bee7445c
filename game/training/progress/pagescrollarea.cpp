#include "training/progress/pagescrollarea.h"

#include <algorithm>

QSize PageScrollArea::sizeHint() const
{
    if (!widget())
        return QScrollArea::sizeHint();
    // A page with wrapped text is taller at its hinted width than its hint says.
    QSize page = widget()->sizeHint();
    if (widget()->hasHeightForWidth())
        page.setHeight(std::max(page.height(), widget()->heightForWidth(page.width())));
    const int frame = 2 * frameWidth();
    return page + QSize(frame, frame);
}
