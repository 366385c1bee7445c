#pragma once
// The install-completion window of the Qt build: the message drawn centred and word-wrapped from
// the top of the client area, and one command in the menu bar that closes the window.
#include "noticestrings.h"

#include <QList>
#include <QMainWindow>
#include <QRectF>
#include <QWidget>

class QAction;
class QTextLayout;

namespace qorb {

class MessageView : public QWidget {
    Q_OBJECT
public:
    explicit MessageView(const QString &text, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    // Where each line of the message lands at the view's current width, in view coordinates.
    QList<QRectF> lineRects() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void layOut(QTextLayout &layout) const;

    QString m_text;
};

class NoticeWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit NoticeWindow(Language language, QWidget *parent = nullptr);

    MessageView *messageView() const { return m_view; }
    QAction *closeAction() const { return m_close; }

signals:
    // Every command the window receives, handled or not, as WM_COMMAND would carry it.
    void commandReceived(int command);

private:
    void onCommand(int command);

    MessageView *m_view;
    QAction *m_close;
};

// Shows the window in the user's interface language and runs until it is closed; the result is
// the program's exit code.
int runNotice();

}  // namespace qorb
