// The settings dialog: the collector's UDP port, whether received messages are saved to a
// file, and which file.
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QFileDialog;
class QWidget;

namespace Ui {
class frmSettings;
}

// Shows the dialog modally over Owner with the window's current Port and LogFile and the
// stored path. On OK the settings are stored and Port and LogFile updated; true then.
// A store error while reading the stored path raises before the dialog is shown.
bool ShowSettings(QWidget* Owner, int32_t& Port, std::string& LogFile);

class TfrmSettings final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TfrmSettings)

 public:
  // Runs the prepared file-save dialog and tells whether the user confirmed a file. Tests
  // replace it so that no real file dialog opens; the default runs it modally.
  static std::function<bool(QFileDialog& SaveDialog)> SaveFileChooser;

  explicit TfrmSettings(QWidget* Owner);
  ~TfrmSettings() override;

  // Fills the controls: the port, the save box ticked when a log file is set, the stored path.
  void Load(int32_t Port, bool SaveLog, const std::string& StoredPath);

  // What OK stored; valid once the dialog has been accepted.
  int32_t ChosenPort() const { return FChosenPort; }
  const std::string& ChosenLogFile() const { return FChosenLogFile; }

  void cbxSaveClick();
  void sbnSelectClick();
  void btnOkClick();

 private:
  std::unique_ptr<Ui::frmSettings> ui;
  int32_t FChosenPort = 0;
  std::string FChosenLogFile;
  std::string FStoredPath;  // the path as stored, and as the field showed it
  QString FShownPath;
};
