// The About box: product name, version and a link to the maker's home page.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>

class QUrl;
class QWidget;

namespace Ui {
class frmAbout;
}

// Shows the box modally over Owner; the link opens the home page in the user's browser.
void ShowAbout(QWidget* Owner);

class TfrmAbout final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TfrmAbout)

 public:
  // Hands the home page to the user's browser; its answer is not needed. Tests replace it
  // so that no browser starts.
  static std::function<void(const QUrl& Address)> UrlOpener;

  explicit TfrmAbout(QWidget* Owner);
  ~TfrmAbout() override;

  void Label4Click();

 private:
  void FitCaptions();

  std::unique_ptr<Ui::frmAbout> ui;
};
