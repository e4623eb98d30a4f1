/*
 * Gives the window tests their surroundings: a private home and settings store, datagrams on
 * loopback, and ways to wait for, dismiss and inspect what the window shows. TTempHome redirects
 * the process's environment while it lives, so it has to exist before the code that looks up the
 * settings runs. The waits, the box catcher and the tool tip helper all work through Qt's event
 * handling and need a running QApplication.
 */
#include "WindowTestSupport.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <QAbstractItemView>
#include <QDir>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolTip>
#include <fstream>
#include <sstream>
#include <stdexcept>

// The old values are read by the initializers, before the body overwrites the variables. FDir is
// declared ahead of them, so the folder already exists when its path is used.
TTempHome::TTempHome() : FOldHome(qgetenv("HOME")), FOldConfig(qgetenv("XDG_CONFIG_HOME")) {
  qputenv("HOME", FDir.path().toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (FDir.path() + "/.config").toLocal8Bit());
}

TTempHome::~TTempHome() {
  qputenv("HOME", FOldHome);
  if (FOldConfig.isEmpty())
    qunsetenv("XDG_CONFIG_HOME");
  else
    qputenv("XDG_CONFIG_HOME", FOldConfig);
}

// Ends right after the key's line, so value lines appended to it belong to that key.
static const char StoreHeader[] =
    "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Morvant\\Quillmere]\r\n";

std::string TTempHome::StorePath() const {
  return (FDir.path() + "/.config/Morvant/Quillmere.reg").toStdString();
}

#ifdef _WIN32
void TTempHome::WriteStore(const std::string& ValueLines) const {
  TSettingsKeyAside::Write(StoreHeader + ValueLines + "\r\n");
}
#else
void TTempHome::WriteStore(const std::string& ValueLines) const {
  // An ofstream creates the file but not its folders.
  QDir().mkpath(FDir.path() + "/.config/Morvant");
  std::ofstream Out(StorePath(), std::ios::binary);
  Out << StoreHeader << ValueLines << "\r\n";
}
#endif

void TUdpSender::Send(uint16_t Port, std::string_view Bytes) const {
  // Fails at the send itself, where a lost datagram would otherwise show only as a later timeout.
  if (!FSocket.SendTo(Port, Bytes)) throw std::runtime_error("sendto");
}

#ifdef _WIN32
using TSocketNumber = SOCKET;
using TSocketLen = int;
// Socket handles are kernel handles, multiples of four; the window's is among the first.
static std::vector<TSocketNumber> OwnSockets() {
  std::vector<TSocketNumber> Handles;
  for (TSocketNumber Handle = 4; Handle < 0x10000; Handle += 4) Handles.push_back(Handle);
  return Handles;
}
#else
using TSocketNumber = int;
using TSocketLen = socklen_t;
static std::vector<TSocketNumber> OwnSockets() {
  std::vector<TSocketNumber> Descriptors;
  for (const QString& Name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files))
    Descriptors.push_back(Name.toInt());
  return Descriptors;
}
#endif

bool ShrinkReceiveBuffer(uint16_t Port) {
  // The window keeps its collector to itself; the socket is found among the process's own.
  for (const TSocketNumber Socket : OwnSockets()) {
    int Type = 0;
    TSocketLen TypeLen = sizeof Type;
    sockaddr_in Local{};
    TSocketLen LocalLen = sizeof Local;
    // Numbers that are no socket fail the first call and are passed over. The port is stored in
    // network byte order: 1514 is the bytes 05 EA, which a little-endian machine would read as
    // 59909 without ntohs.
    if (::getsockopt(Socket, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&Type), &TypeLen) != 0 ||
        Type != SOCK_DGRAM ||
        ::getsockname(Socket, reinterpret_cast<sockaddr*>(&Local), &LocalLen) != 0 ||
        Local.sin_family != AF_INET || ntohs(Local.sin_port) != Port)
      continue;
    // A request, not the resulting size: Linux raises a value that is too small to its own
    // minimum.
    const int Smallest = 1;
    return ::setsockopt(Socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&Smallest),
                        sizeof Smallest) == 0;
  }
  return false;
}

bool WaitFor(const std::function<bool()>& Done, int TimeoutMs) {
  return QTest::qWaitFor(Done, TimeoutMs);
}

TBoxCatcher::TBoxCatcher() {
  FPoll.setInterval(10);
  // A modal box runs its own event loop, in which this timer still fires, so the box is closed
  // while the code that opened it waits. Other modal windows are left alone.
  QObject::connect(&FPoll, &QTimer::timeout, [this] {
    auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!Box) return;
    Texts.push_back(Box->text());
    Titles.push_back(Box->windowTitle());
    // A box without an Ok button is rejected instead, so it cannot block the test.
    Box->button(QMessageBox::Ok) ? Box->button(QMessageBox::Ok)->click() : Box->reject();
  });
  FPoll.start();
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}

QLabel* HoverToolTip(QAbstractItemView* View, const QModelIndex& Index) {
  // visualRect answers in the viewport's coordinates, which is why the event goes to the viewport
  // and not to the view.
  const QPoint At = View->visualRect(Index).center();
  QHelpEvent Hover(QEvent::ToolTip, At, View->viewport()->mapToGlobal(At));
  QApplication::sendEvent(View->viewport(), &Hover);
  if (!QToolTip::isVisible()) return nullptr;
  // Qt's tip is a label of its own, named so.
  for (QWidget* Window : QApplication::topLevelWidgets())
    if (Window->objectName() == QLatin1String("qtooltip_label") && Window->isVisible())
      return qobject_cast<QLabel*>(Window);
  return nullptr;
}
