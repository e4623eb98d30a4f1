// quillmere-window-bench: the real program path in this process. A shown main window with
// a log file in a temporary folder starts its collector on a port of the system's choice;
// the sender thread's datagrams go through the collector, the hand-off, the log file, the
// parser and the list exactly as in the program. The platform comes from QT_QPA_PLATFORM
// (offscreen, or xcb under Xvfb).
#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "BenchHarness.h"
#include "LoadGen.h"
#include "MainForm.h"
#include "MessageListModel.h"

namespace {

const char* const Usage =
    "usage: quillmere-window-bench [options]\n"
    "  --companion-pid P  also report the CPU of process P (the X server) in CPU runs\n"
    "  --hidden           never show the window (nothing is painted), to tell painting's\n"
    "                     share from the rest of the path\n";

class TWindowSubject final : public ISubject {
 public:
  TWindowSubject(const QString& Folder, pid_t Companion, bool Hidden)
      : FFolder(Folder.toStdString()), FCompanion(Companion), FHidden(Hidden) {
    if (!Hidden) FWindow.show();
    for (int I = 0;
         I < 250 && !Hidden && !(FWindow.windowHandle() && FWindow.windowHandle()->isExposed());
         ++I)
      Pump(20);
    // An error box would hold the event loop in its own modal loop for ever; note its text
    // and close it so the run ends and reports it.
    FBoxWatch.setInterval(200);
    QObject::connect(&FBoxWatch, &QTimer::timeout, [this] {
      if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        FBoxTexts += Box->text().toStdString() + "; ";
        Box->reject();
      }
    });
  }

  std::string Name() const override {
    return "Quillmere window (" + QGuiApplication::platformName().toStdString() +
           (FHidden ? ", hidden)" : ")");
  }

  uint16_t Start(uint32_t RunId, size_t DatagramSize, bool Idle) override {
    FLog = RunLogIn(FFolder, RunId, DatagramSize);
    FBoxTexts.clear();
    FWindow.LogFile = FLog.Path;
    FWindow.tbnClearClick();
    FWindow.Port = 0;
    FWindow.tbnStartClick();
    if (!FWindow.IsStarted()) throw std::runtime_error("the collector did not start");
    if (!Idle) FBoxWatch.start();
    return FWindow.ListeningPort();
  }

  uint64_t Progress() override { return FLog.Lines(); }

  void Pump(int Ms) override {
    QEventLoop Loop;
    QTimer::singleShot(Ms, &Loop, &QEventLoop::quit);
    Loop.exec();
  }

  TRunVerdict Finish(uint64_t Sent) override {
    FWindow.tbnStopClick();
    FBoxWatch.stop();
    TRunVerdict V = FLog.Check(Sent);
    V.Note = FBoxTexts;
#ifdef __linux__
    V.Dropped = FWindow.LostCount();
#endif

    TMessageListModel& Model = *FWindow.Messages();
    V.Listed = Model.rowCount();
    V.ListOk =
        static_cast<uint64_t>(V.Listed) == std::min<uint64_t>(V.Logged, TMessageListModel::MaxRows);
    if (V.ListOk && V.Listed > 0) {
      // The newest row must be the last datagram in the file.
      const std::string Text =
          Model.index(static_cast<int>(V.Listed - 1), TMessageListModel::ColMessage)
              .data()
              .toString()
              .toStdString();
      uint32_t Run = 0;
      uint64_t Seq = 0;
      V.ListOk = ParseDatagram(" " + Text, Run, Seq) && Run == FLog.RunId && Seq == V.LastSeq;
    }
    std::remove(FLog.Path.c_str());
    return V;
  }

  pid_t CompanionPid() const override { return FCompanion; }

 private:
  std::string FFolder;
  pid_t FCompanion;
  bool FHidden;
  TfrmMain FWindow;
  QTimer FBoxWatch;
  std::string FBoxTexts;
  TRunLog FLog;
};

}  // namespace

int main(int Argc, char** Argv) {
  QApplication App(Argc, Argv);
  QApplication::setApplicationName(QStringLiteral("Quillmere"));
  const TBenchOptions Options =
      ParseBenchOptions(Argc, Argv, {{"--companion-pid", "0"}}, {"--hidden"}, Usage);
  const auto Companion = static_cast<pid_t>(std::stol(Options.ByName.at("--companion-pid")));

  // The window loads the per-user settings when it is made; give it an empty home so the
  // user's own settings are neither read nor touched.
  QTemporaryDir Folder;
  if (!Folder.isValid()) return 1;
  qputenv("HOME", Folder.path().toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (Folder.path() + "/.config").toLocal8Bit());

  TWindowSubject Subject(Folder.path(), Companion, Options.ByName.count("--hidden") != 0);
  return RunBench(Subject, Options);
}
