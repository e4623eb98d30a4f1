#include "AboutForm.h"

#include <QDesktopServices>
#include <QUrl>

#include <algorithm>

#include "LinkLabel.h"
#include "ui_AboutForm.h"

namespace {

// Set once in the build (QUILLMERE_HOME_PAGE).
const QString HomePage = QStringLiteral(QUILLMERE_HOME_PAGE);

// The address as the link shows it: without its scheme.
QString WithoutScheme(const QString& Address) {
  const qsizetype Separator = Address.indexOf(QLatin1String("://"));
  return Separator < 0 ? Address : Address.mid(Separator + 3);
}

}  // namespace

std::function<void(const QUrl&)> TfrmAbout::UrlOpener = [](const QUrl& Address) {
  QDesktopServices::openUrl(Address);
};

TfrmAbout::TfrmAbout(QWidget* Owner) : QDialog(Owner), ui(std::make_unique<Ui::frmAbout>()) {
  ui->setupUi(this);
  // Set in the build (QUILLMERE_WINDOW_TITLE, the project's version).
  setWindowTitle(QStringLiteral("About " QUILLMERE_WINDOW_TITLE));
  ui->Label1->setText(QStringLiteral(QUILLMERE_WINDOW_TITLE));
  ui->Label5->setText(QStringLiteral(QUILLMERE_VERSION));
  setFixedSize(size());
  setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
  ui->Label4->setText(WithoutScheme(HomePage));
  FitCaptions();
  connect(ui->Label4, &TLinkLabel::Activated, this, &TfrmAbout::Label4Click);
  connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

TfrmAbout::~TfrmAbout() = default;

// The places were drawn for a narrow dialog font. Every label takes its text's width (the
// link's clickable area is then its text, nothing beyond), and the values start after the
// longer caption when a wider font pushes the captions into them.
void TfrmAbout::FitCaptions() {
  for (QLabel* Label : {ui->Label2, ui->Label3, static_cast<QLabel*>(ui->Label4), ui->Label5})
    Label->adjustSize();
  const int CaptionsEnd = std::max(ui->Label2->geometry().right(), ui->Label3->geometry().right());
  const int ValuesLeft = std::max(ui->Label5->x(), CaptionsEnd + 6);
  ui->Label5->move(ValuesLeft, ui->Label5->y());
  ui->Label4->move(ValuesLeft, ui->Label4->y());
}

void TfrmAbout::Label4Click() { UrlOpener(QUrl(HomePage)); }

void ShowAbout(QWidget* Owner) {
  TfrmAbout Box(Owner);  // destroyed on every way out
  Box.exec();            // Close, Esc and the close box all simply end it
}
