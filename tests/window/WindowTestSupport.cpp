#include "WindowTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QPushButton>
#include <fstream>
#include <sstream>
#include <stdexcept>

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

std::string TTempHome::StorePath() const {
  return (FDir.path() + "/.config/Morvant/Quillmere.reg").toStdString();
}

void TTempHome::WriteStore(const std::string& ValueLines) const {
  QDir().mkpath(FDir.path() + "/.config/Morvant");
  std::ofstream Out(StorePath(), std::ios::binary);
  Out << "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Morvant\\Quillmere]\r\n"
      << ValueLines << "\r\n";
}

TUdpSender::TUdpSender() : FSocket(::socket(AF_INET, SOCK_DGRAM, 0)) {
  if (FSocket < 0) throw std::runtime_error("socket");
}

TUdpSender::~TUdpSender() { ::close(FSocket); }

void TUdpSender::Send(uint16_t Port, std::string_view Bytes) const {
  sockaddr_in To{};
  To.sin_family = AF_INET;
  To.sin_port = htons(Port);
  To.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::sendto(FSocket, Bytes.data(), Bytes.size(), 0, reinterpret_cast<sockaddr*>(&To),
               sizeof To) < 0)
    throw std::runtime_error("sendto");
}

bool ShrinkReceiveBuffer(uint16_t Port) {
  // The window keeps its collector to itself; the socket is found among our descriptors.
  for (const QString& Name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files)) {
    const int Fd = Name.toInt();
    int Type = 0;
    socklen_t TypeLen = sizeof Type;
    sockaddr_in Local{};
    socklen_t LocalLen = sizeof Local;
    if (::getsockopt(Fd, SOL_SOCKET, SO_TYPE, &Type, &TypeLen) != 0 || Type != SOCK_DGRAM ||
        ::getsockname(Fd, reinterpret_cast<sockaddr*>(&Local), &LocalLen) != 0 ||
        Local.sin_family != AF_INET || ntohs(Local.sin_port) != Port)
      continue;
    const int Smallest = 1;
    return ::setsockopt(Fd, SOL_SOCKET, SO_RCVBUF, &Smallest, sizeof Smallest) == 0;
  }
  return false;
}

bool WaitFor(const std::function<bool()>& Done, int TimeoutMs) {
  return QTest::qWaitFor(Done, TimeoutMs);
}

TBoxCatcher::TBoxCatcher() {
  FPoll.setInterval(10);
  QObject::connect(&FPoll, &QTimer::timeout, [this] {
    auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!Box) return;
    Texts.push_back(Box->text());
    Titles.push_back(Box->windowTitle());
    Box->button(QMessageBox::Ok) ? Box->button(QMessageBox::Ok)->click() : Box->reject();
  });
  FPoll.start();
}

std::string ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}
