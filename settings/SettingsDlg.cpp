#include "SettingsDlg.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

#include <algorithm>
#include <exception>
#include <string_view>

#include "RegLib.h"
#include "SettingsStore.h"
#include "ui_SettingsDlg.h"

namespace {

// Paths and messages are UTF-8 inside the program on every system (Windows' wide calls take
// them from there), so any path the file dialog returns is kept whole.
QString FromBytes(std::string_view Bytes) {
  return QString::fromUtf8(Bytes.data(), static_cast<qsizetype>(Bytes.size()));
}

std::string ToBytes(const QString& Text) {
  const QByteArray Bytes = Text.toUtf8();
  return std::string(Bytes.constData(), static_cast<size_t>(Bytes.size()));
}

// The application's error box. The main window has its own; this layer cannot link it, and
// it shows the same box: the message, with a full stop added when its last character sorts
// after "." (texts that end in a quote or a full stop are left as they are).
void ShowErrorBox(QWidget* Parent, std::string_view Message) {
  QString Text = FromBytes(Message);
  if (!Message.empty() && static_cast<unsigned char>(Message.back()) > '.') Text += '.';
  QMessageBox Box(QMessageBox::Critical, QApplication::applicationName(), Text, QMessageBox::Ok,
                  Parent);
  Box.setTextFormat(Qt::PlainText);
  Box.setWindowModality(Qt::ApplicationModal);
  Box.exec();
}

// Exceptions never cross Qt's event loop: a failing handler ends and its error is shown.
template <typename F>
void RunGuarded(QWidget* Parent, F&& Handler) {
  try {
    Handler();
  } catch (const std::exception& E) {
    ShowErrorBox(Parent, E.what());
  } catch (...) {
    ShowErrorBox(Parent, "Unknown error");
  }
}

bool RunSaveDialog(QFileDialog& SaveDialog) { return SaveDialog.exec() == QDialog::Accepted; }

}  // namespace

std::function<bool(QFileDialog&)> TfrmSettings::SaveFileChooser = RunSaveDialog;

TfrmSettings::TfrmSettings(QWidget* Owner)
    : QDialog(Owner), ui(std::make_unique<Ui::frmSettings>()) {
  ui->setupUi(this);
  setFixedSize(size());
  setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
  // The places were drawn for a narrow dialog font; a wider one must not cut the captions.
  ui->Label1->adjustSize();
  ui->cbxSave->resize(std::max(ui->cbxSave->width(), ui->cbxSave->sizeHint().width()),
                      ui->cbxSave->height());

  // The box's state counts as clicked also when the program changes it.
  connect(ui->cbxSave, &QCheckBox::toggled, this,
          [this] { RunGuarded(this, [this] { cbxSaveClick(); }); });
  connect(ui->sbnSelect, &QToolButton::clicked, this,
          [this] { RunGuarded(this, [this] { sbnSelectClick(); }); });
  connect(ui->btnOk, &QPushButton::clicked, this,
          [this] { RunGuarded(this, [this] { btnOkClick(); }); });
  connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmSettings::~TfrmSettings() = default;

void TfrmSettings::Load(int32_t Port, bool SaveLog, const std::string& StoredPath) {
  ui->edtPort->SetValue(Port);
  // Selected, as the platform's edit field is when the focus enters it: the dialog opens
  // in this field, and a port typed at once replaces the shown one instead of extending it.
  ui->edtPort->selectAll();
  ui->cbxSave->setChecked(SaveLog);
  FStoredPath = StoredPath;
  FShownPath = FromBytes(StoredPath);
  ui->edtFile->setText(FShownPath);
}

void TfrmSettings::cbxSaveClick() {
  const bool Save = ui->cbxSave->isChecked();
  ui->edtFile->setEnabled(Save);
  ui->sbnSelect->setEnabled(Save);
}

void TfrmSettings::sbnSelectClick() {
  QFileDialog SaveDialog(this);
  SaveDialog.setAcceptMode(QFileDialog::AcceptSave);
  SaveDialog.setFileMode(QFileDialog::AnyFile);
  SaveDialog.setOption(QFileDialog::DontConfirmOverwrite);
  SaveDialog.setDefaultSuffix(QStringLiteral("log"));
  const QStringList Filters{QStringLiteral("Log Files (*.log)"), QStringLiteral("All Files (*)")};
  SaveDialog.setNameFilters(Filters);
  SaveDialog.selectNameFilter(Filters.first());
  SaveDialog.selectFile(ui->edtFile->text());
  if (!SaveFileChooser(SaveDialog)) return;
  const QStringList Chosen = SaveDialog.selectedFiles();
  if (Chosen.isEmpty()) return;
  ui->edtFile->setText(QDir::toNativeSeparators(Chosen.first()));
}

void TfrmSettings::btnOkClick() {
  const int32_t Port = ui->edtPort->Value();
  const bool SaveLog = ui->cbxSave->isChecked();
  // The stored bytes stay as they are unless the user changed the path: bytes that are not
  // UTF-8 would not survive being shown and read back.
  const QString Shown = ui->edtFile->text();
  std::string Path = Shown == FShownPath ? FStoredPath : ToBytes(Shown);
  // A store error ends here: nothing below runs and the dialog stays open.
  SaveSettings(Port, SaveLog, Path);
  FChosenPort = Port;
  FChosenLogFile = SaveLog ? std::move(Path) : std::string();
  accept();
}

bool ShowSettings(QWidget* Owner, int32_t& Port, std::string& LogFile) {
  TfrmSettings Dialog(Owner);  // destroyed on every way out, a failed read included
  Dialog.Load(Port, !LogFile.empty(), ReadRegString(TRootKey::CurrentUser, SettingsKeyPath, "Log"));
  Dialog.cbxSaveClick();
  if (Dialog.exec() != QDialog::Accepted) return false;
  Port = Dialog.ChosenPort();
  LogFile = Dialog.ChosenLogFile();
  return true;
}
