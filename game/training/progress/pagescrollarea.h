#pragma once

#include <QScrollArea>

// Asks for all the room its page wants, as the page itself would: it scrolls only when the
// screen cannot give that much (QScrollArea's own hint stops at a few hundred pixels).
class PageScrollArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

    QSize sizeHint() const override;
};
