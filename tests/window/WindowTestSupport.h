// Shared helpers for the window tests: a temporary per-user home, a UDP sender on
// loopback, bounded waits that keep the event loop turning, and a catcher for modal boxes.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "LoopbackSocket.h"
#ifdef _WIN32
#include "SettingsKeyAside.h"
#endif

// A fresh temporary folder and a fresh per-user store for the test's lifetime: HOME and
// XDG_CONFIG_HOME point into the folder; on Windows the settings key is moved aside.
class TTempHome {
 public:
  TTempHome();
  ~TTempHome();
  QString Path() const { return FDir.path(); }
  // Writes the per-user store with the given value lines (REGEDIT4 text).
  void WriteStore(const std::string& ValueLines) const;
  // The store file; Windows has none (its store is the registry key).
  std::string StorePath() const;

 private:
  QTemporaryDir FDir;
  QByteArray FOldHome, FOldConfig;
#ifdef _WIN32
  TSettingsKeyAside FSettings;
#endif
};

// Sends datagrams to 127.0.0.1:Port from its own socket.
class TUdpSender {
 public:
  void Send(uint16_t Port, std::string_view Bytes) const;

 private:
  mutable TLoopbackSender FSocket;
};

// Finds this process's UDP socket bound to Port and gives it the system's smallest receive
// buffer, so that a few hundred datagrams overflow it; false when there is none.
bool ShrinkReceiveBuffer(uint16_t Port);

// Turns the event loop until Done holds or the bound runs out.
bool WaitFor(const std::function<bool()>& Done, int TimeoutMs = 5000);

// Closes every message box that appears while it lives, keeping their texts.
class TBoxCatcher {
 public:
  TBoxCatcher();
  std::vector<QString> Texts;
  std::vector<QString> Titles;

 private:
  QTimer FPoll;
};

std::string ReadFile(const std::string& Path);

class QAbstractItemView;
class QLabel;
class QModelIndex;

// Asks View for the tool tip of the cell at Index, as a mouse resting on it would, and
// returns the label of the tip then shown; null when none shows.
QLabel* HoverToolTip(QAbstractItemView* View, const QModelIndex& Index);
