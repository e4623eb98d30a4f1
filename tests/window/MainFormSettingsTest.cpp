// The main window's Settings and About commands with the real dialogs, the real store in a
// temporary home and real collectors on loopback, offscreen.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "AboutForm.h"
#include "EditLib.h"
#include "MainForm.h"
#include "MessageListModel.h"
#include "SettingsDlg.h"
#include "UDPLib.h"
#include "WindowTestSupport.h"

namespace {

// Drives the window through its own actions while a real collector runs, and checks what a
// confirmed Settings dialog does to the collector, the port, the log and the status text.
// Triggering an action blocks inside the dialog's own event loop, so the tests queue a zero timer
// first, and its callback works the dialog from inside that loop. The window and the UDP sender
// are shared fixture state, with the window built anew for each test.
class MainFormSettingsTest : public ::testing::Test {
 protected:
  TTempHome Home;
  TUdpSender Sender;
  std::unique_ptr<TfrmMain> Window;

  void SetUp() override {
    QApplication::setApplicationName("Quillmere");
    Window = std::make_unique<TfrmMain>();
    Window->show();
  }
  void TearDown() override { Window.reset(); }

  uint16_t Start(int32_t Port = 0) {
    // With 0 the system picks a free port. The window's Port stays 0, which is why status texts
    // show "Port: 0", so the real number has to come from ListeningPort.
    Window->Port = Port;
    Window->tbnStartClick();
    EXPECT_TRUE(Window->IsStarted());
    return Window->ListeningPort();
  }
  int Rows() const { return Window->Messages()->rowCount(); }

  // Runs the Settings command; Edit fills the open dialog, which is then confirmed with OK.
  void RunSettings(const std::function<void(TfrmSettings&)>& Edit) {
    // Must be queued before the trigger below, which returns only once the dialog has closed. For
    // the same reason the captured references are still valid when the callback runs.
    QTimer::singleShot(0, [&] {
      auto* Dialog = qobject_cast<TfrmSettings*>(QApplication::activeModalWidget());
      ASSERT_NE(Dialog, nullptr);
      Edit(*Dialog);
      QTest::mouseClick(Dialog->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
    });
    Window->Form().tbnSettings->trigger();
  }
  static void SetPort(TfrmSettings& Dialog, int Port) {
    Dialog.findChild<TNaturalEdit*>("edtPort")->SetValue(Port);
  }
  static void SetLog(TfrmSettings& Dialog, const std::string& Path) {
    // An empty path unticks the save box, so one argument sets both controls.
    Dialog.findChild<QCheckBox*>("cbxSave")->setChecked(!Path.empty());
    Dialog.findChild<QLineEdit*>("edtFile")->setText(QString::fromStdString(Path));
  }
};

TEST_F(MainFormSettingsTest, ChangingOnlyTheFileKeepsTheCollectorAndUpdatesTheStatus) {
  const uint16_t Port = Start();
  const std::string Log = (Home.Path() + "/new.log").toStdString();
  RunSettings([&](TfrmSettings& Dialog) { SetLog(Dialog, Log); });
  EXPECT_TRUE(Window->IsStarted());
  EXPECT_EQ(Window->ListeningPort(), Port);  // the same collector, still bound
  EXPECT_EQ(Window->StatusText(),
            QString::fromStdString("Syslog collector is started. Port: 0. Log: " + Log));
  Sender.Send(Port, "to the new file");
  ASSERT_TRUE(WaitFor([&] { return Rows() == 1; }));
  EXPECT_EQ(ReadFile(Log), "to the new file\r\n");
}

TEST_F(MainFormSettingsTest, ChangingThePortRestartsTheCollectorThere) {
  Start();
  // Bind(0) yields a port that was free a moment ago. It has to be closed before the dialog is
  // confirmed, or the collector's own bind would fail on it.
  TUDPSocket Probe;  // find a free port, then let it go for the collector
  Probe.CreateSocket();
  Probe.Bind(0);
  const uint16_t NewPort = Probe.LocalPort();
  Probe.Close();

  RunSettings([&](TfrmSettings& Dialog) { SetPort(Dialog, NewPort); });
  ASSERT_TRUE(Window->IsStarted());
  EXPECT_EQ(Window->ListeningPort(), NewPort);
  EXPECT_EQ(Window->StatusText(),
            QString("Syslog collector is started. Port: %1. No log.").arg(NewPort));
  Sender.Send(NewPort, "on the new port");
  ASSERT_TRUE(WaitFor([&] { return Rows() == 1; }));
}

TEST_F(MainFormSettingsTest, RestartOnATakenPortShowsTheBindErrorAndStops) {
  Start();
  // Stays bound until the test ends, so the restart cannot get this port.
  TUDPSocket Taken;
  Taken.CreateSocket();
  Taken.Bind(0);
  // Has to exist before the dialog is confirmed, because the bind error is raised while
  // RunSettings is still running.
  TBoxCatcher Boxes;
  RunSettings([&](TfrmSettings& Dialog) { SetPort(Dialog, Taken.LocalPort()); });
  ASSERT_EQ(Boxes.Texts.size(), 1u);
  EXPECT_EQ(Boxes.Texts[0], QString("Unable to bind socket on %1 port.").arg(Taken.LocalPort()));
  EXPECT_FALSE(Window->IsStarted());
  EXPECT_EQ(Window->StatusText(), "Syslog collector is stopped.");
  EXPECT_EQ(Window->Port, Taken.LocalPort());  // kept for the next Start
}

TEST_F(MainFormSettingsTest, RowsKeepArrivingWhileTheSettingsDialogIsOpen) {
  const uint16_t Port = Start();
  bool Arrived = false;
  QTimer::singleShot(0, [&] {
    Sender.Send(Port, "while the dialog is open");
    // Waiting inside the callback means the row must come in while the modal loop is active.
    // Escape is sent afterwards, so Arrived cannot be set by a row that came after closing.
    Arrived = WaitFor([&] { return Rows() == 1; });
    QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape);
  });
  Window->Form().miSettings->trigger();
  EXPECT_TRUE(Arrived);
  EXPECT_TRUE(Window->IsStarted());
}

TEST_F(MainFormSettingsTest, RowsKeepArrivingWhileTheAboutBoxIsOpen) {
  const uint16_t Port = Start();
  bool Arrived = false;
  // Same order as for the Settings dialog: send, wait for the row, then close, all before the
  // trigger below returns.
  QTimer::singleShot(0, [&] {
    Sender.Send(Port, "while the About box is open");
    Arrived = WaitFor([&] { return Rows() == 1; });
    QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape);
  });
  Window->Form().miAbout->trigger();
  EXPECT_TRUE(Arrived);
}

}  // namespace
