#include "messagebox.h"

namespace {
MessageBox::Responder &responder()
{
    static MessageBox::Responder instance;
    return instance;
}
} // namespace

namespace MessageBox {

std::unique_ptr<QMessageBox> build(QWidget *parent, const Request &request)
{
    auto box = std::make_unique<QMessageBox>(request.icon,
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
