// The error boundary around every event handler: an exception never crosses Qt's event
// loop; it ends the handler and is shown in a modal critical box captioned with the
// application title.
#pragma once

#include <QString>
#include <exception>
#include <string_view>

class QWidget;

// The message with a full stop added when its last character sorts after "." (so texts
// that end in a quote or a full stop are left as they are).
QString ErrorBoxText(std::string_view Message);

void ShowErrorBox(QWidget* Parent, std::string_view Message);

// Runs Handler; any exception it raises is shown in the error box. True when it returned
// normally.
template <typename F>
bool RunGuarded(QWidget* Parent, F&& Handler) {
  try {
    Handler();
    return true;
  } catch (const std::exception& E) {
    ShowErrorBox(Parent, E.what());
  } catch (...) {
    ShowErrorBox(Parent, "Unknown error");
  }
  return false;
}
