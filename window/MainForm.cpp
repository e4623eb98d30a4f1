#include "MainForm.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>
#include <charconv>
#include <ctime>
#include <iterator>

#include "AboutForm.h"
#include "AppIcons.h"
#include "ColumnWidths.h"
#include "DeliveryPump.h"
#include "DisplayText.h"
#include "ErrorBox.h"
#include "LogFile.h"
#include "MessageDelegate.h"
#include "MessageListModel.h"
#include "MessageView.h"
#include "SettingsDlg.h"
#include "SettingsStore.h"
#include "StatusBar.h"
#include "SyslogServer.h"
#include "ToolBarKeys.h"

namespace {
// While rows stream, the list takes them and is painted about 5 times a second: each frame
// lays the whole list out, moves the rows it shows up and paints the new ones. Most of a
// frame's cost is the same however few rows it brings, so at 100 rows a second 10 frames
// a second cost the program a fifth more CPU than 5, and a row waits at most a fifth of a
// second. When more rows came since the last frame than the list shows, every frame shows
// only rows never seen before, too fast for anyone to read; about 2.5 frames a second show
// that the flood goes on. A row after a quiet spell shows at once.
constexpr int FrameIntervalMs = 192;
constexpr int FloodFrameIntervalMs = 384;
}  // namespace

std::string IPToStr(uint32_t Addr) {
  std::string Text;  // at most 15 characters: no allocation
  for (int Shift = 0; Shift < 32; Shift += 8) {
    char Octet[3];
    char* End = std::to_chars(std::begin(Octet), std::end(Octet), (Addr >> Shift) & 0xFFu).ptr;
    if (Shift > 0) Text += '.';
    Text.append(Octet, End);
  }
  return Text;
}

TfrmMain::TfrmMain(QWidget* Parent)
    : QMainWindow(Parent),
      ui(),  // null until setupUi, for a palette change that might come before
      FModel(new TMessageListModel(this)),
      FPump(new TDeliveryPump(*this, this)) {
  RegisterAppIcons();
  ui.setupUi(this);
  // Set in the build (QUILLMERE_WINDOW_TITLE): the Windows installer finds running copies by it.
  setWindowTitle(QStringLiteral(QUILLMERE_WINDOW_TITLE));
  setWindowIcon(AppIcon(QStringLiteral("quillmere")));
  PickToolBarPictures();

  ui.lvwMessages->setModel(FModel);
  ui.lvwMessages->setItemDelegate(new TMessageDelegate(ui.lvwMessages));
  ui.lvwMessages->header()->setSectionsClickable(false);
  ui.lvwMessages->header()->setSectionsMovable(false);
  const QFontMetricsF ListMetrics(ui.lvwMessages->font());
  const TColumnWidths Widths =
      ListColumnWidths(ListMetrics, TMessageDelegate::TextMargin(ui.lvwMessages));
  for (int Column = 0; Column < TMessageListModel::ColumnCount; ++Column)
    ui.lvwMessages->setColumnWidth(Column, Widths[static_cast<size_t>(Column)]);
  // A wider window is for reading longer messages: the Message column takes the room beyond
  // the others, and never less than the width just set (a narrower window scrolls across).
  ui.lvwMessages->header()->setStretchLastSection(true);
  // The window opens as large as its columns need, the list side by side with the vertical
  // scroll bar that rows bring, so the Message column is not cut at its start.
  const int ListChrome = 2 * ui.lvwMessages->frameWidth() +
                         ui.lvwMessages->verticalScrollBar()->sizeHint().width();
  resize(FirstWindowSize(Widths, ColumnScale(ListMetrics), ListChrome,
                         screen()->availableGeometry().size()));

  for (QAction* Action : {ui.tbnStart, ui.tbnStop, ui.tbnClear, ui.tbnSettings}) {
    QWidget* Button = ui.ToolBar->widgetForAction(Action);
    Button->setObjectName(Action->objectName());
    Button->setFixedSize(34, 30);
  }
  new TToolBarKeys(ui.ToolBar);
  // The socket knows whose drops it counts on this system; the bar says it in words.
  ui.StatusBar->SetLostCountsWholeComputer(TUDPSocket::DropCountScope() ==
                                           TUDPSocket::TDropScope::WholeComputer);

  Wire(ui.tbnStart, &TfrmMain::tbnStartClick);
  Wire(ui.tbnStop, &TfrmMain::tbnStopClick);
  Wire(ui.tbnClear, &TfrmMain::tbnClearClick);
  Wire(ui.miClear, &TfrmMain::tbnClearClick);
  Wire(ui.tbnSettings, &TfrmMain::miSettingsClick);
  Wire(ui.miSettings, &TfrmMain::miSettingsClick);
  Wire(ui.miCopy, &TfrmMain::miCopyClick);
  Wire(ui.miExit, &TfrmMain::miExitClick);
  Wire(ui.miAbout, &TfrmMain::miAboutClick);

  FFrameTimer.setSingleShot(true);
  connect(&FFrameTimer, &QTimer::timeout, this, &TfrmMain::ShowFrame);

  FormCreate();
}

TfrmMain::~TfrmMain() {
  // FormDestroy: the collector must be stopped while the window still takes deliveries.
  RunGuarded(this, [this] { StopServer(); });
}

// A switch between light and dark while the program runs reaches the window as a new palette.
void TfrmMain::changeEvent(QEvent* Event) {
  QMainWindow::changeEvent(Event);
  if (Event->type() == QEvent::PaletteChange && ui.ToolBar) PickToolBarPictures();
}

// The window's palette, which the bar inherits: when the application's palette changes, each
// widget takes the new one in its own turn, the bar possibly after the window.
void TfrmMain::PickToolBarPictures() {
  const QPalette& Colours = palette();
  ui.tbnStart->setIcon(AppIcon(QStringLiteral("start"), Colours));
  ui.tbnStop->setIcon(AppIcon(QStringLiteral("stop"), Colours));
  ui.tbnClear->setIcon(AppIcon(QStringLiteral("clear"), Colours));
  ui.tbnSettings->setIcon(AppIcon(QStringLiteral("settings"), Colours));
}

template <typename F>
void TfrmMain::Wire(QAction* Action, F Handler) {
  connect(Action, &QAction::triggered, this, [this, Handler] {
    RunGuarded(this, [this, Handler] { (this->*Handler)(); });
  });
}

void TfrmMain::FormCreate() {
  Port = 514;
  RunGuarded(this, [this] { LoadSettings(Port, LogFile); });
  // Also after a failed load, so the window opens in a clear stopped state.
  StopServer();
}

int32_t TfrmMain::ServerPort() const { return FServer ? FServer->Port : 0; }

uint16_t TfrmMain::ListeningPort() const { return FServer ? FServer->Socket.LocalPort() : 0; }

QString TfrmMain::StatusText() const { return ui.StatusBar->ShownText(); }

void TfrmMain::tbnStartClick() {
  if (!FServer) StartServer();
}

void TfrmMain::tbnStopClick() { StopServer(); }

void TfrmMain::tbnClearClick() { FModel->Clear(); }

void TfrmMain::miCopyClick() {
  const QModelIndexList Rows = ui.lvwMessages->selectionModel()->selectedRows();
  QGuiApplication::clipboard()->setText(FModel->CopyText(Rows));
}

void TfrmMain::miExitClick() { close(); }

void TfrmMain::miSettingsClick() {
  if (!ShowSettings(this, Port, LogFile)) return;
  if (!FServer) return;  // the new values apply at the next start
  if (FServer->Port == Port) {
    UpdateStatus();  // the log file applies from the next datagram
  } else {
    StopServer();
    StartServer();
  }
}

void TfrmMain::miAboutClick() { ShowAbout(this); }

void TfrmMain::StartServer() {
  auto Server = std::make_unique<TSyslogServer>();
  Server->Port = Port;
  Server->Window = FPump->Channel();
  // A failed Listen releases the collector here, so the window stays stopped.
  Server->Listen();
  FServer = std::move(Server);
  // A new socket: the system counts its drops from zero.
  FLost = 0;
  ui.StatusBar->SetLostCount(0);
  // Stop first: a keyboard user who pressed Start finds the focus moved on to Stop.
  ui.tbnStop->setEnabled(true);
  ui.tbnStart->setEnabled(false);
  UpdateStatus();
}

void TfrmMain::StopServer() {
  // Destroying the collector runs its stop sequence, which may still hand over the
  // delivery that was in progress.
  std::unique_ptr<TSyslogServer> Server = std::move(FServer);
  Server.reset();
  FModel->Publish();  // a stopped list is complete
  FLastError.clear();
  ui.tbnStart->setEnabled(true);  // first, as in StartServer
  ui.tbnStop->setEnabled(false);
  UpdateStatus();
}

void TfrmMain::UpdateStatus() {
  QString Text;
  if (FServer) {
    Text = QStringLiteral("Syslog collector is started. Port: %1.").arg(Port);
    Text += LogFile.empty() ? QStringLiteral(" No log.")
                            : QStringLiteral(" Log: ") + DecodeForDisplay(LogFile);
  } else {
    Text = QStringLiteral("Syslog collector is stopped.");
  }
  ui.StatusBar->SetStatusText(Text);
  ui.StatusBar->SetError(DecodeForDisplay(FLastError));
  ui.StatusBar->SetStarted(FServer != nullptr);
}

void TfrmMain::HandleDelivery(uint32_t Msg, std::string_view Text, uint32_t Param) {
  RunGuarded(this, [&] {
    if (Msg == WM_SYSLOG_MESSAGE)
      WMSyslogMessage(Text, Param);
    else if (Msg == WM_SYSLOG_ERROR)
      WMSyslogError(Text);
    else if (Msg == WM_SYSLOG_LOST)
      WMSyslogLost(Param);
  });
}

void TfrmMain::WMSyslogMessage(std::string_view Text, uint32_t Addr) {
  const std::string_view Datagram = Text.substr(0, Text.find('\0'));
  WriteToLog(Datagram);  // a log error ends the handling: no row for this datagram
  FModel->Stage(TArrival{std::string(Datagram), IPToStr(Addr), std::time(nullptr)});
  ++FRowsSinceFrame;
  ScheduleFrame();
  if (!FLastError.empty()) {
    FLastError.clear();
    UpdateStatus();
  }
}

void TfrmMain::WMSyslogError(std::string_view Text) {
  FLastError.assign(Text.substr(0, Text.find('\0')));
  UpdateStatus();
}

void TfrmMain::WMSyslogLost(uint32_t Count) {
  FLost = Count;
  ScheduleFrame();
}

void TfrmMain::WriteToLog(std::string_view Text) { AppendLogLine(LogFile, Text); }

void TfrmMain::ScheduleFrame() {
  // Rows arrive per datagram, but the list takes them, lays itself out, scrolls and is
  // painted once per frame.
  if (FFrameTimer.isActive()) return;
  const qint64 SinceLast = FLastFrame.isValid() ? FLastFrame.elapsed() : FFrameInterval;
  FFrameTimer.start(
      static_cast<int>(std::clamp<qint64>(FFrameInterval - SinceLast, 0, FFrameInterval)));
}

void TfrmMain::ShowFrame() {
  FLastFrame.start();
  const int ScreenRows =
      ui.lvwMessages->viewport()->height() / std::max(1, ui.lvwMessages->fontMetrics().height());
  FFrameInterval = FRowsSinceFrame > ScreenRows ? FloodFrameIntervalMs : FrameIntervalMs;
  FRowsSinceFrame = 0;
  ui.StatusBar->SetLostCount(FLost);
  ui.lvwMessages->FollowNewRows([this] { FModel->Publish(); });
}
