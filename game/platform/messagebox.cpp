#include "messagebox.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QShowEvent>

namespace {

// The main window is a strip across the top of the screen: a box centred over it would open
// at the screen's top, over its menus. Such a box opens in the middle of the screen, as the
// board's boxes and the game's other windows do.
class MessageBoxOnScreen : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event); // sizes the box, then centres it over its parent
        if (event->spontaneous() || !parentWidget() || !qobject_cast<QMainWindow *>(parentWidget()->window()))
            return;
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
};

MessageBox::Responder &responder()
{
    static MessageBox::Responder instance;
    return instance;
}
} // namespace

namespace MessageBox {

std::unique_ptr<QMessageBox> build(QWidget *parent, const Request &request)
{
    auto box = std::make_unique<MessageBoxOnScreen>(request.icon,
                                             request.title.isEmpty() ? QStringLiteral("Velmo")
                                                                     : request.title,
                                             request.text, request.buttons, parent);
    if (request.defaultButton != QMessageBox::NoButton)
        box->setDefaultButton(request.defaultButton);
    if (request.systemModal) {
        box->setWindowModality(Qt::ApplicationModal);
        box->setWindowFlag(Qt::WindowStaysOnTopHint);
    }
    return box;
}

QMessageBox::StandardButton show(QWidget *parent, const Request &request)
{
    if (responder())
        return responder()(request);
    auto box = build(parent, request);
    const int answer = box->exec();
    return static_cast<QMessageBox::StandardButton>(answer);
}

void setResponder(Responder newResponder)
{
    responder() = std::move(newResponder);
}

} // namespace MessageBox
