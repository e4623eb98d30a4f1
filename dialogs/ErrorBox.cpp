/*
 * Turns a byte message into punctuated text and blocks on a modal box until it is dismissed.
 */
#include "ErrorBox.h"

#include <QApplication>
#include <QMessageBox>

#include "DisplayText.h"

QString ErrorBoxText(std::string_view Message) {
  QString Text = DecodeBytes(Message);
  // The unsigned cast makes bytes above 127 count as greater than '.'.
  if (!Message.empty() && static_cast<unsigned char>(Message.back()) > '.') Text += '.';
  return Text;
}

void ShowErrorBox(QWidget* Parent, std::string_view Message) {
  QMessageBox Box(QMessageBox::Critical, QApplication::applicationName(), ErrorBoxText(Message),
                  QMessageBox::Ok, Parent);
  // Otherwise Qt could render a message containing tags as rich text.
  Box.setTextFormat(Qt::PlainText);
  Box.setWindowModality(Qt::ApplicationModal);
  Box.exec();
}
