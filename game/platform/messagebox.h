#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>
#include <memory>

// Every message box of the game is built here, so they all look alike and tests can
// answer them without a window.
namespace MessageBox {

struct Request
{
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;             // empty: the program's title, "Velmo"
    bool systemModal = false;  // on top of every window of the program
};

// The box, ready to exec() or open(); its title is filled in and its buttons set up.
std::unique_ptr<QMessageBox> build(QWidget *parent, const Request &request);

// Shows the box modally and answers the button that closed it.
QMessageBox::StandardButton show(QWidget *parent, const Request &request);

// Tests: while set, show() asks this instead of opening a window.
using Responder = std::function<QMessageBox::StandardButton(const Request &)>;
void setResponder(Responder responder);

} // namespace MessageBox
