// The About box: product name, version and a link to the maker's home page.
#pragma once

class QWidget;

// Shows the box modally over Owner; the link opens the home page in the user's browser.
void ShowAbout(QWidget* Owner);
