// The main window: the composition root. It starts and stops the collector, takes each
// delivery on the window's thread (log file, parser, list row) and keeps the status line.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "SyncChannel.h"
#include "ui_MainForm.h"

class TDeliveryPump;
class TMessageListModel;
class TSyslogServer;

// The sender's address in dotted decimal, taken byte by byte from the lowest byte up.
std::string IPToStr(uint32_t Addr);

class TfrmMain final : public QMainWindow, private IDeliveryHandler {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TfrmMain)

public:
  explicit TfrmMain(QWidget* Parent = nullptr);  // FormCreate
  ~TfrmMain() override;                          // FormDestroy

  // Port for the next start and the log file path (empty: no log file).
  int32_t Port = 514;
  std::string LogFile;

  bool IsStarted() const { return FServer != nullptr; }
  int32_t ServerPort() const;
  // The UDP port actually bound (the system's choice when Port is 0), or 0 when stopped.
  uint16_t ListeningPort() const;
  TMessageListModel* Messages() const { return FModel; }
  QString StatusText() const;
  // Datagrams the system dropped since the last Start, as the collector last reported them.
  uint32_t LostCount() const { return FLost; }
  const Ui::frmMain& Form() const { return ui; }

  // Command handlers; each runs inside the error boundary when wired to the form.
  void tbnStartClick();
  void tbnStopClick();
  void tbnClearClick();
  void miCopyClick();
  void miExitClick();
  void miSettingsClick();
  void miAboutClick();

  void StartServer();
  void StopServer();
  void UpdateStatus();

  void WMSyslogMessage(std::string_view Text, uint32_t Addr);
  void WMSyslogError(std::string_view Text);
  void WMSyslogLost(uint32_t Count);
  void WriteToLog(std::string_view Text);

protected:
  void changeEvent(QEvent* Event) override;

private:
  void FormCreate();
  void PickToolBarPictures();
  void HandleDelivery(uint32_t Msg, std::string_view Text, uint32_t Param) override;
  template <typename F>
  void Wire(QAction* Action, F Handler);
  void ScheduleFrame();
  void ShowFrame();

  Ui::frmMain ui;
  TMessageListModel* FModel;
  TDeliveryPump* FPump;
  std::unique_ptr<TSyslogServer> FServer;
  std::string FLastError;  // the collector's latest error, shown until the next delivery
  uint32_t FLost = 0;      // reported by the collector; the field shows it at the next frame
  QTimer FFrameTimer;      // paints the list at the screen's pace, not per datagram
  QElapsedTimer FLastFrame;
  int FRowsSinceFrame = 0;
  int FFrameInterval = 0;  // ms from one frame to the next while rows keep coming
};
