// The settings dialog shown modally by ShowSettings over a real per-user store in a
// temporary folder, driven with real mouse and key events (offscreen platform).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "DialogPlacement.h"
#include "EditLib.h"
#include "RegLib.h"
#include "SettingsDlg.h"
#include "SettingsStore.h"
#include "StoreFixture.h"

namespace {

// The dialog's controls, found by their names as a user of the form sees them.
struct TControls {
  explicit TControls(TfrmSettings& Dialog)
      : edtPort(Dialog.findChild<TNaturalEdit*>(QStringLiteral("edtPort"))),
        cbxSave(Dialog.findChild<QCheckBox*>(QStringLiteral("cbxSave"))),
        edtFile(Dialog.findChild<QLineEdit*>(QStringLiteral("edtFile"))),
        sbnSelect(Dialog.findChild<QAbstractButton*>(QStringLiteral("sbnSelect"))),
        btnOk(Dialog.findChild<QPushButton*>(QStringLiteral("btnOk"))),
        btnClose(Dialog.findChild<QPushButton*>(QStringLiteral("btnClose"))) {}
  bool Complete() const { return edtPort && cbxSave && edtFile && sbnSelect && btnOk && btnClose; }

  // A click on the box's indicator, where a user ticks it.
  void ClickSave() const {
    QTest::mouseClick(cbxSave, Qt::LeftButton, Qt::NoModifier, QPoint(6, cbxSave->height() / 2));
  }
  // Replaces a field's whole text by typing, as a user selecting all and typing would.
  static void Retype(QLineEdit* Field, const char* Text) {
    Field->setFocus();
    Field->selectAll();
    QTest::keyClick(Field, Qt::Key_Delete);
    QTest::keyClicks(Field, QString::fromUtf8(Text));
  }

  TNaturalEdit* edtPort;
  QCheckBox* cbxSave;
  QLineEdit* edtFile;
  QAbstractButton* sbnSelect;
  QPushButton* btnOk;
  QPushButton* btnClose;
};

using TDrive = std::function<void(TfrmSettings&, const TControls&)>;

// Answers every message box that opens while it lives, keeping what it showed.
class TBoxCatcher {
 public:
  struct TBox {
    QString Title, Text;
    QMessageBox::Icon Icon;
    Qt::TextFormat Format;
  };

  TBoxCatcher() {
    QObject::connect(&FPoll, &QTimer::timeout, [this] {
      auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!Box || !Box->isVisible()) return;
      Boxes.push_back({Box->windowTitle(), Box->text(), Box->icon(), Box->textFormat()});
      Box->button(QMessageBox::Ok)->click();
    });
    FPoll.start(5);
  }
  std::vector<TBox> Boxes;

 private:
  QTimer FPoll;
};

class SettingsDialogTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    Owner.resize(600, 457);
    Owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Owner));
  }

  void TearDown() override {
    TfrmSettings::SaveFileChooser = FSavedChooser;
    StoreTest::TearDown();
  }

  void WriteStore(const std::string& ValueLines) const {
    StoreTest::WriteStore(KeyHeader + ValueLines);
  }

  struct TStored {
    int32_t Port;
    int32_t SaveLog;
    std::string Log;
  };
  static TStored Stored() {
    TRegistry Registry;
    Registry.OpenKey(SettingsKeyPath, true);
    return {Registry.ReadInteger("Port"), Registry.ReadInteger("SaveLog"),
            Registry.ReadString("Log")};
  }

  // Runs ShowSettings with Drive acting on the open dialog; a dialog that Drive leaves open
  // is cancelled (and the test failed) so that a fault cannot hang the run.
  struct TRun {
    bool Shown = false;
    bool Result = false;
  };
  TRun RunSettings(int32_t& Port, std::string& LogFile, const TDrive& Drive) {
    TRun Run;
    QTimer Start;  // dies with this call, so it can never act on a later test's dialog
    Start.setSingleShot(true);
    QObject::connect(&Start, &QTimer::timeout, [&] {
      auto* Dialog = qobject_cast<TfrmSettings*>(QApplication::activeModalWidget());
      if (!Dialog) return;
      Run.Shown = true;
      const TControls Controls(*Dialog);
      if (Controls.Complete())
        Drive(*Dialog, Controls);
      else
        ADD_FAILURE() << "a control is missing";
      if (Dialog->isVisible()) {
        ADD_FAILURE() << "the dialog is still open";
        Dialog->reject();
      }
    });
    Start.start(0);
    Run.Result = ShowSettings(&Owner, Port, LogFile);
    EXPECT_TRUE(Owner.findChildren<TfrmSettings*>().isEmpty()) << "destroyed after use";
    return Run;
  }

  QWidget Owner;

 private:
  const std::function<bool(QFileDialog&)> FSavedChooser = TfrmSettings::SaveFileChooser;
};

void Ok(TfrmSettings&, const TControls& C) { QTest::mouseClick(C.btnOk, Qt::LeftButton); }

// The box is ticked from the window's log file; the field shows the stored path whatever
// the box, enabled exactly when the box is ticked.
TEST_F(SettingsDialogTest, OpensWithWindowValuesAndStoredPath) {
  const std::string StoredPath = "/var/log/caf\xC3\xA9 1.log";  // 8-bit text, kept as bytes
  SaveSettings(600, false, StoredPath);
  struct TRow {
    const char* Name;
    std::string LogFile;
  };
  for (const TRow& Row : {TRow{"no log file", ""}, TRow{"log file set", "/tmp/other.log"}}) {
    SCOPED_TRACE(Row.Name);
    int32_t Port = 600;
    std::string LogFile = Row.LogFile;
    const bool Ticked = !Row.LogFile.empty();
    const TRun Run = RunSettings(Port, LogFile, [&](TfrmSettings& Dialog, const TControls& C) {
      EXPECT_EQ(Dialog.windowTitle(), "Settings");
      EXPECT_EQ(Dialog.size(), QSize(372, 209));
      EXPECT_EQ(Dialog.minimumSize(), Dialog.maximumSize()) << "not resizable";
      EXPECT_LE((Dialog.geometry().center() - Owner.geometry().center()).manhattanLength(),
                CentringSlack(Owner))
          << "centred on its owner";
      EXPECT_EQ(C.edtPort->text(), "600");
      EXPECT_EQ(C.cbxSave->isChecked(), Ticked);
      EXPECT_EQ(C.edtFile->text(), QString::fromUtf8(StoredPath.c_str()));
      EXPECT_EQ(C.edtFile->isEnabled(), Ticked);
      EXPECT_EQ(C.sbnSelect->isEnabled(), Ticked);
      QTest::mouseClick(C.btnClose, Qt::LeftButton);
    });
    EXPECT_TRUE(Run.Shown);
    EXPECT_FALSE(Run.Result);
  }
}

TEST_F(SettingsDialogTest, SaveBoxEnablesFileAndSelectExactlyWhenTicked) {
  int32_t Port = 514;
  std::string LogFile;
  RunSettings(Port, LogFile, [](TfrmSettings& Dialog, const TControls& C) {
    for (const bool Ticked : {true, false, true}) {
      C.ClickSave();
      EXPECT_EQ(C.cbxSave->isChecked(), Ticked);
      EXPECT_EQ(C.edtFile->isEnabled(), Ticked);
      EXPECT_EQ(C.sbnSelect->isEnabled(), Ticked);
    }
    Dialog.reject();
  });
}

// The port, the box and the file field are the tab stops, in this order; the buttons are not.
TEST_F(SettingsDialogTest, TabVisitsPortSaveBoxAndFileOnly) {
  int32_t Port = 514;
  std::string LogFile = "/tmp/q.log";
  RunSettings(Port, LogFile, [](TfrmSettings& Dialog, const TControls& C) {
    // The first focus arrives with the window's activation.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Dialog.focusWidget() != nullptr; }, 5000));
    ASSERT_EQ(Dialog.focusWidget(), C.edtPort) << "the port field has the focus first";
    for (QWidget* Next : std::vector<QWidget*>{C.cbxSave, C.edtFile, C.edtPort}) {
      QTest::keyClick(Dialog.focusWidget(), Qt::Key_Tab);
      EXPECT_EQ(Dialog.focusWidget(), Next) << Next->objectName().toStdString();
    }
    Dialog.reject();
  });
}

struct TOkRow {
  const char* Name;
  int32_t Port;  // the window's values when the dialog opens
  std::string LogFile;
  TDrive Drive;          // the user's edits; ends with OK
  int32_t ExpectedPort;  // stored as "Port" and handed back
  int32_t ExpectedSaveLog;
  std::string ExpectedLog;  // stored as "Log"
  std::string ExpectedLogFile;
};

TEST_F(SettingsDialogTest, OkStoresTheFieldsAndHandsThemBack) {
  const std::vector<TOkRow> Rows = {
      {"new port and file, confirmed with Enter", 514, "",
       [](TfrmSettings&, const TControls& C) {
         TControls::Retype(C.edtPort, "1514");
         C.ClickSave();
         TControls::Retype(C.edtFile, "/tmp/new.log");
         QTest::keyClick(C.edtFile, Qt::Key_Return);
       },
       1514, 1, "/tmp/new.log", "/tmp/new.log"},
      {"saving ticked with an empty name means no log", 514, "/tmp/old.log",
       [](TfrmSettings& D, const TControls& C) {
         TControls::Retype(C.edtFile, "");
         Ok(D, C);
       },
       514, 1, "", ""},
      {"saving unticked still stores the typed path", 514, "/tmp/old.log",
       [](TfrmSettings& D, const TControls& C) {
         TControls::Retype(C.edtFile, "/tmp/kept.log");
         C.ClickSave();
         Ok(D, C);
       },
       514, 0, "/tmp/kept.log", ""},
      {"a port typed as the dialog opens replaces the shown one", 514, "",
       [](TfrmSettings&, const TControls& C) {
         QTest::keyClicks(C.edtPort, QStringLiteral("8080"));
         QTest::keyClick(C.edtPort, Qt::Key_Return);
       },
       8080, 0, "", ""},
      {"port 0 typed", 514, "",
       [](TfrmSettings& D, const TControls& C) {
         TControls::Retype(C.edtPort, "0");
         Ok(D, C);
       },
       0, 0, "", ""},
      {"port field emptied", 514, "",
       [](TfrmSettings& D, const TControls& C) {
         TControls::Retype(C.edtPort, "");
         Ok(D, C);
       },
       0, 0, "", ""},
      {"five digits above the bound", 514, "",
       [](TfrmSettings& D, const TControls& C) {
         TControls::Retype(C.edtPort, "99999");
         Ok(D, C);
       },
       70000, 0, "", ""},
#ifndef _WIN32  // Windows file names are Unicode: the program keeps every path as UTF-8 there
      {"a stored path that is not UTF-8 is kept when only the port changes", 514,
       "/tmp/caf\xe9.log",
       [](TfrmSettings& D, const TControls& C) {
         TControls::Retype(C.edtPort, "1514");
         Ok(D, C);
       },
       1514, 1, "/tmp/caf\xe9.log", "/tmp/caf\xe9.log"},
#endif
      {"stored -1 shown as stored, stored clamped", -1, "",
       [](TfrmSettings& D, const TControls& C) {
         EXPECT_EQ(C.edtPort->text(), "-1");
         Ok(D, C);
       },
       0, 0, "", ""},
      {"stored 123456 shown as stored, stored clamped", 123456, "",
       [](TfrmSettings& D, const TControls& C) {
         EXPECT_EQ(C.edtPort->text(), "123456");
         Ok(D, C);
       },
       70000, 0, "", ""},
  };
  for (const TOkRow& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    SaveSettings(7, !Row.LogFile.empty(), Row.LogFile);  // what was stored before
    int32_t Port = Row.Port;
    std::string LogFile = Row.LogFile;
    const TRun Run = RunSettings(Port, LogFile, Row.Drive);
    EXPECT_TRUE(Run.Result);
    EXPECT_EQ(Port, Row.ExpectedPort);
    EXPECT_EQ(LogFile, Row.ExpectedLogFile);
    const TStored Now = Stored();
    EXPECT_EQ(Now.Port, Row.ExpectedPort);
    EXPECT_EQ(Now.SaveLog, Row.ExpectedSaveLog);
    EXPECT_EQ(Now.Log, Row.ExpectedLog);
  }
}

TEST_F(SettingsDialogTest, UntickedPathIsShownDisabledNextTime) {
  int32_t Port = 514;
  std::string LogFile = "/tmp/old.log";
  ASSERT_TRUE(RunSettings(Port, LogFile, [](TfrmSettings& D, const TControls& C) {
                TControls::Retype(C.edtFile, "/tmp/kept.log");
                C.ClickSave();
                Ok(D, C);
              }).Result);
  ASSERT_EQ(LogFile, "");
  RunSettings(Port, LogFile, [](TfrmSettings& D, const TControls& C) {
    EXPECT_FALSE(C.cbxSave->isChecked());
    EXPECT_EQ(C.edtFile->text(), "/tmp/kept.log");
    EXPECT_FALSE(C.edtFile->isEnabled());
    D.reject();
  });
}

TEST_F(SettingsDialogTest, CancelStoresAndChangesNothing) {
  struct TRow {
    const char* Name;
    std::function<void(TfrmSettings&, const TControls&)> Cancel;
  };
  const std::vector<TRow> Rows = {
      {"Cancel button",
       [](TfrmSettings&, const TControls& C) { QTest::mouseClick(C.btnClose, Qt::LeftButton); }},
      {"Esc",
       [](TfrmSettings&, const TControls& C) { QTest::keyClick(C.edtFile, Qt::Key_Escape); }},
      {"close box", [](TfrmSettings& D, const TControls&) { D.close(); }},
  };
  SaveSettings(600, true, "/tmp/old.log");
  const std::string Before = ReadStore();
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    int32_t Port = 600;
    std::string LogFile = "/tmp/old.log";
    const TRun Run = RunSettings(Port, LogFile, [&](TfrmSettings& D, const TControls& C) {
      TControls::Retype(C.edtPort, "1514");
      TControls::Retype(C.edtFile, "/tmp/new.log");
      C.ClickSave();
      Row.Cancel(D, C);
    });
    EXPECT_TRUE(Run.Shown);
    EXPECT_FALSE(Run.Result);
    EXPECT_EQ(Port, 600);
    EXPECT_EQ(LogFile, "/tmp/old.log");
    EXPECT_EQ(ReadStore(), Before);
  }
}

// Whatever "SaveLog" holds, a "Log" that is not a string ends the command before any dialog.
TEST_F(SettingsDialogTest, NonStringLogFailsBeforeTheDialogShows) {
  for (const char* SaveLog : {"", "\"SaveLog\"=dword:00000000\n", "\"SaveLog\"=dword:00000001\n"}) {
    SCOPED_TRACE(SaveLog);
    WriteStore(std::string(SaveLog) + "\"Log\"=dword:00000001\n");
    int32_t Port = 514;
    std::string LogFile = "/tmp/old.log";
    TRun Run;
    try {
      Run = RunSettings(Port, LogFile, [](TfrmSettings& D, const TControls&) { D.reject(); });
      ADD_FAILURE() << "no error";
    } catch (const ERegistryException& E) {
      EXPECT_STREQ(E.what(), "Invalid data type for 'Log'");
    }
    QApplication::processEvents();  // a dialog would have been driven by now
    EXPECT_FALSE(Run.Shown);
    EXPECT_TRUE(Owner.findChildren<TfrmSettings*>().isEmpty());
    EXPECT_EQ(Port, 514);
    EXPECT_EQ(LogFile, "/tmp/old.log");
  }
}

// The file-save dialog offers the field's text and log files first, adds ".log" to a bare
// name and does not ask about an existing file; its choice replaces the field's text.
TEST_F(SettingsDialogTest, SelectPutsTheChosenFileIntoTheField) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows' own file dialog answers only once it shows, which a test cannot drive";
#else
  const fs::path Folder = Dir / "logs";
  fs::create_directories(Folder);
  const QString Proposed = QString::fromStdString((Folder / "old.log").string());
  const QString Chosen = QString::fromStdString((Folder / "chosen.log").string());
  int Asked = 0;
  bool Confirm = false;
  TfrmSettings::SaveFileChooser = [&](QFileDialog& SaveDialog) {
    ++Asked;
    EXPECT_EQ(SaveDialog.acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(SaveDialog.defaultSuffix(), "log");
    EXPECT_EQ(SaveDialog.nameFilters(), QStringList({"Log Files (*.log)", "All Files (*)"}));
    EXPECT_EQ(SaveDialog.selectedNameFilter(), "Log Files (*.log)");
    EXPECT_TRUE(SaveDialog.testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(SaveDialog.selectedFiles(), QStringList{Proposed});
    SaveDialog.selectFile(QStringLiteral("chosen"));  // typed without its extension
    return Confirm;
  };
  int32_t Port = 514;
  std::string LogFile = Proposed.toStdString();
  SaveSettings(Port, true, LogFile);
  RunSettings(Port, LogFile, [&](TfrmSettings& D, const TControls& C) {
    QTest::mouseClick(C.sbnSelect, Qt::LeftButton);
    EXPECT_EQ(C.edtFile->text(), Proposed) << "cancelled: nothing changes";
    Confirm = true;
    QTest::mouseClick(C.sbnSelect, Qt::LeftButton);
    EXPECT_EQ(C.edtFile->text(), Chosen);
    D.reject();
  });
  EXPECT_EQ(Asked, 2);
#endif
}

// A failing store shows the error box and keeps the dialog open with nothing handed back;
// OK once the store works again goes through.
TEST_F(SettingsDialogTest, StoreErrorOnOkKeepsTheDialogOpen) {
#ifdef _WIN32
  GTEST_SKIP() << "faults of the store file; Windows keeps the settings in the registry";
#else
  const std::string Unreachable = (Dir / "plain-file" / "config").string();
  std::ofstream(Dir / "plain-file") << "not a folder";
  struct TRow {
    const char* Name;
    std::function<void()> Break;
    std::function<void()> Mend;
    const char* Message;  // how the store's message begins
    bool AddsFullStop;
  };
  const std::vector<TRow> Rows = {
      {"store cannot be created", [&] { ::setenv("XDG_CONFIG_HOME", Unreachable.c_str(), 1); },
       [&] { ::setenv("XDG_CONFIG_HOME", Config.c_str(), 1); }, "Failed to set data for 'Port'",
       false},
      {"store file unreadable", [&] { WriteStore("this is no value line\n"); },
       [&] { fs::remove(StoreFile()); }, "Cannot read the settings file '", true},
  };
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    // What the store itself reports, and the box's text for it: a full stop is added
    // unless the message ends in a quote or a full stop.
    Row.Break();
    QString Expected;
    try {
      SaveSettings(1514, false, "");
      ADD_FAILURE() << "the store did not fail";
    } catch (const ERegistryException& E) {
      Expected = QString::fromUtf8(E.what());
      EXPECT_TRUE(Expected.startsWith(QLatin1String(Row.Message))) << E.what();
      if (Expected.back() > u'.') Expected += u'.';
      EXPECT_EQ(Expected.endsWith(u'.'), Row.AddsFullStop) << E.what();
    }
    Row.Mend();

    int32_t Port = 514;
    std::string LogFile;
    const TRun Run = RunSettings(Port, LogFile, [&](TfrmSettings& D, const TControls& C) {
      TControls::Retype(C.edtPort, "1514");
      Row.Break();
      {
        TBoxCatcher Catcher;
        Ok(D, C);
        ASSERT_EQ(Catcher.Boxes.size(), 1u);
        EXPECT_EQ(Catcher.Boxes[0].Text, Expected);
        EXPECT_EQ(Catcher.Boxes[0].Title, QApplication::applicationName());
        EXPECT_EQ(Catcher.Boxes[0].Icon, QMessageBox::Critical);
        EXPECT_EQ(Catcher.Boxes[0].Format, Qt::PlainText);
      }
      EXPECT_TRUE(D.isVisible());
      EXPECT_EQ(Port, 514);
      Row.Mend();
      Ok(D, C);
    });
    EXPECT_TRUE(Run.Result);
    EXPECT_EQ(Port, 1514);
    EXPECT_EQ(Stored().Port, 1514);
  }
#endif
}

}  // namespace
